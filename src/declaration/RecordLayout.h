// The record layouts of the annex files, shared by the writer and the
// checker of declaration files: the fields of positions 239 to 399 of each
// annex's line records (the totals record follows from them), and the fixed
// positions every line record shares.
#pragma once

#include <vector>

namespace declaration::records {

enum class Kind {
    Code,        // one character as stored; refused when empty
    Children,    // integer on 2 digits
    Date,        // ddmmyyyy
    Days,        // rounded to a whole number, 3 digits
    Amount,      // 15-digit millimes; summed into the totals record
    Rate,        // percent x 100 on 5 digits; "00000" in the totals record
    AmountType,  // text read as an integer, 2 digits
    Blanks,
};

struct Field {
    Kind kind;
    const char* column;
    int blanks = 0;
};

struct Layout {
    const char* name;    // the beneficiary's name, as stored
    const char* second;  // job (annex I, trimmed) or activity (as stored)
    bool trimSecond;
    std::vector<Field> tail;
};

// The layout of annex n (1 to 7).
const Layout& layout(int annex);
// Characters a field takes in a record.
int width(const Field& f);

// Positions (1-based) and widths of the part every annex line record shares.
struct Span {
    int from;  // first position, 1-based
    int width;
};
inline constexpr Span kRecordType{1, 2};      // "L1" ... "L7" ("E", "T" in the header and totals)
inline constexpr Span kCompanyCode{3, 12};
inline constexpr Span kYear{15, 4};
inline constexpr Span kOrderNumber{19, 6};
inline constexpr Span kIdentifierType{25, 1};
inline constexpr Span kIdentifier{26, 13};
inline constexpr Span kName{39, 40};
inline constexpr Span kSecondText{79, 40};
inline constexpr Span kAddress{119, 120};
inline constexpr int kTailFrom = 239;          // first position of the annex's own fields

// The annex file header.
inline constexpr Span kHeaderAnnex{19, 3};     // "An1" ... "An7"
inline constexpr Span kHeaderType{22, 1};      // declaration type 0, 1, 2
inline constexpr Span kHeaderCount{23, 6};     // number of line records
inline constexpr Span kHeaderName{29, 40};
inline constexpr Span kHeaderActivity{69, 40};
inline constexpr Span kHeaderTown{109, 40};
inline constexpr Span kHeaderStreet{149, 72};
inline constexpr Span kHeaderNumber{221, 4};
inline constexpr Span kHeaderPostCode{225, 4};
inline constexpr int kHeaderBlanksFrom = 229;

}  // namespace declaration::records

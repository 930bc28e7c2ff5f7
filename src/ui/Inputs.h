// What the user types in date and number boxes, read the French way.
//
// Dates: "15/03/2022", "15/3/22", "15-03-2022", "15.03.22", "15032022",
// "150322"; a two-digit year is of this century up to 49, of the last one
// from 50 ("15/03/65" is 1965). A day that does not exist ("31/02/2022") is
// not a date.
// Numbers: "1234,5", "1234.5", "1 234,5" (blanks, also non-breaking ones,
// between the thousands), "-12"; one decimal mark, comma or point:
// "1.234,5" is not a number.
#pragma once

#include <QDate>
#include <QLineEdit>
#include <QString>
#include <QVariant>

#include <optional>

class QCalendarWidget;
class QFrame;

namespace data {
struct ColumnDef;
}

namespace ui {

// The date the text stands for: a null QDate for an empty text, nullopt when
// the text is not a date.
std::optional<QDate> parseDate(const QString& text);
// The number the text stands for: a null QVariant for an empty text, nullopt
// when it is not a number.
std::optional<QVariant> parseNumber(const QString& text);
// Why `value` does not fit `column` (integer range, digits before the
// decimal mark of a DECIMAL(p,s), 15 significant digits of a DOUBLE); empty
// when it fits.
QString numberDoesNotFit(const data::ColumnDef& column, double value);

// A date box: typed as text in any of the forms above, with a calendar
// button (and Alt+Down or F4) that opens on the box's date, or on today's
// month when the box is empty. Leaving the box rewrites a date as
// dd/mm/yyyy; a text that is not a date stays as typed (the entry screen
// refuses it with a message).
class DateBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    // The date shown; null when the box is empty or its text is not a date.
    QDate date() const { return m_date; }
    // Shows `date` (null: empty box); dateChanged when it is another date.
    void setDate(const QDate& date);
    // Whether the text is empty or a date.
    bool isEmptyOrDate() const { return parseDate(text()).has_value(); }

    // The calendar popup, opened on the box's date or on today's month.
    void showCalendar();
    QCalendarWidget* calendar() const { return m_calendar; }  // nullptr before the first opening
    bool isCalendarVisible() const;

signals:
    // Another date was typed, picked or set (null: the box was emptied).
    void dateChanged(const QDate& date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void takeText();

    QDate m_date;
    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
};

}  // namespace ui

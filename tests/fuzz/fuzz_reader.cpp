// libFuzzer target of one import reader (the format is chosen at build time
// by FUZZ_FORMAT): the input is written to a file, opened and read to its
// end. A refusal (ImportError) is the expected answer to a damaged file; a
// crash, a leak, a hang or any other exception is a fault.
#include "exchange/import/Source.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace exchange::import;

namespace {

const char* const kExtension = FUZZ_EXTENSION;

QString inputPath()
{
    static const QString path = [] {
        const QString dir = QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath();
        return QStringLiteral("%1/osterval-fuzz-%2.%3").arg(dir).arg(getpid()).arg(QLatin1String(kExtension));
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadOptions o;
    o.format = Format(FUZZ_FORMAT);
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (o.format == Format::Csv && !bytes.isEmpty()) {
        // The first byte picks the text options: encoding, separator, fixed widths.
        const uchar c = uchar(bytes[0]);
        bytes.remove(0, 1);
        o.encoding = Encoding(c % 3);
        if (c & 0x04)
            o.separator = QChar::fromLatin1(";,\t|"[(c >> 3) & 3]);
        if (c & 0x20)
            o.widths = {1 + (c & 3), 3, 7};
    }
    {
        QFile f(inputPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            abort();
    }
    try {
        auto reader = openSource(inputPath(), o);
        Row row;
        int rows = 0;
        while (reader->next(row) && ++rows < 200000) {
            for (const Cell& c : row)
                (void)c.display();
        }
    } catch (const ImportError&) {
    }
    return 0;
}

// The readers of each format, behind openSource() (Source.h).
#pragma once

#include "exchange/import/Source.h"

#include <QByteArray>

namespace exchange::import {

std::unique_ptr<SourceReader> openXlsx(const QString& path, const ReadOptions& options);
std::unique_ptr<SourceReader> openOds(const QString& path, const ReadOptions& options);
std::unique_ptr<SourceReader> openXls(const QString& path, const ReadOptions& options);
std::unique_ptr<SourceReader> openText(const QString& path, const ReadOptions& options);
std::unique_ptr<SourceReader> openDbf(const QString& path, const ReadOptions& options);
std::unique_ptr<SourceReader> openXml(const QString& path, const ReadOptions& options);
// Every sheet of an .ods workbook (its reader learns them as it streams).
QStringList odsSheetNames(const QString& path);

// The file's name as the messages show it.
QString shownName(const QString& path);
// Texts of text and dBase files: the bytes decoded from the encoding;
// `ok` false when they are not valid in it.
QString decodeText(const QByteArray& bytes, Encoding e, bool* ok = nullptr);
// Rows never hold more columns than a spreadsheet can (16,384): a file that
// claims more is cut there rather than filling the memory.
constexpr int kMaxColumns = 16384;
// Drops the empty cells at the end of a row.
void trimRow(Row& row);

}  // namespace exchange::import

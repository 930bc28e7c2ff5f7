// The errors the program reports. Every one is an fb::Error, the type each
// error handler of the program catches and shows (its message is French and
// names what the user sees):
//   fb::ServerError        the database server refused something; it keeps
//                          the server's status codes, SQL code and statement;
//   data::ProgramError     the program's own refusals, in three kinds:
//     data::FileError        a file cannot be read, written or renamed;
//     data::ValidationError  a value is refused before it reaches the database;
//     data::FormatError      a file or a text is not in the expected format.
// A handler that wants one kind catches it before fb::Error.
#pragma once

#include "data/fb.h"

namespace data {

class ProgramError : public fb::Error {
public:
    // `statement`: the statement or the file concerned, shown as details.
    explicit ProgramError(QString message, QString statement = {})
        : fb::Error(std::move(message), 0, {}, std::move(statement))
    {
    }
};

class FileError : public ProgramError {
public:
    using ProgramError::ProgramError;
};

class ValidationError : public ProgramError {
public:
    using ProgramError::ProgramError;
};

class FormatError : public ProgramError {
public:
    using ProgramError::ProgramError;
};

}  // namespace data

// Text boxes that turn every typed letter into a capital.
#pragma once

#include <QValidator>

namespace ui {

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

}  // namespace ui

#pragma once

#include <QString>

class QWidget;

namespace talvorw {

// The program's one way to talk to the user in a box: a text with OK, or a question
// with Yes, No and Cancel. Tests put their own answers in its place.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void inform(QWidget *parent, const QString &text);
    // True only when the user chose Yes.
    virtual bool confirm(QWidget *parent, const QString &text);
};

} // namespace talvorw

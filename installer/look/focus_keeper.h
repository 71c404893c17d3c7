#pragma once
// Where the keyboard focus goes while a page disables the control that has it. Qt hands the
// focus on along the Tab chain, often to Cancel, which the next Return then presses: a user who
// pressed Return once more while the page worked would end the program. The page takes the
// focus itself instead (Return there presses nothing), and gives it back to the same control
// once that is enabled again, unless the user has put the focus elsewhere meanwhile.

#include <QPointer>
#include <QWidget>

#include <initializer_list>

namespace installer::look {

class FocusKeeper {
public:
    explicit FocusKeeper(QWidget& page) : page_(page) {}

    // Before `controls` are disabled: when one of them holds the focus of the page's window,
    // the page takes it and the control is remembered.
    void takeFromAny(std::initializer_list<QWidget*> controls);
    // After the controls are enabled again: the remembered control gets the focus back when
    // the page still holds it.
    void giveBack();

private:
    QWidget& page_;
    QPointer<QWidget> held_;
};

} // namespace installer::look
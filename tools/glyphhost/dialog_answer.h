// glyphhost's handling of the font dialog during one action call: left to
// the user, or answered through the dialog driver, and pictured on request.
#ifndef GLYPHHOST_DIALOG_ANSWER_H
#define GLYPHHOST_DIALOG_ANSWER_H

#include <memory>
#include <string>

#include "dialog_driver.h"

namespace glyphhost {

class DialogAnswering {
public:
    // answer null: the user answers. screenshot empty: no picture.
    DialogAnswering(const dialogdriver::Answer* answer, const std::string& screenshot);
    ~DialogAnswering();
    DialogAnswering(const DialogAnswering&) = delete;
    DialogAnswering& operator=(const DialogAnswering&) = delete;

    // After the call: what could not be done, empty when all went well or
    // no dialog was shown.
    std::string Problem() const;
    int DialogsShown() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace glyphhost

#endif

// Answers the system font dialog (ChooseFont) when it opens on the calling
// thread, as a test or a tool asks, and reports what the dialog was preset with.
#ifndef GLYPHTROVE_DIALOG_DRIVER_H
#define GLYPHTROVE_DIALOG_DRIVER_H

#include <windows.h>

#include <functional>
#include <string>

namespace dialogdriver {

enum class Style { Keep, Regular, Italic, Bold, BoldItalic };

// What to do with the next font dialog.
struct Answer {
    bool confirm = true;              // press OK (true) or Cancel (false)
    std::string face;                 // face to pick; empty: keep the preset
    Style style = Style::Keep;
    int size = 0;                     // points to pick; 0: keep the preset
    std::string sizeText;             // typed into the size box as it stands ("10.5"), in place of size
    bool underline = false;
    bool strikeOut = false;
    std::string colour;               // a name from the dialog's colour list ("Blue"); empty: keep
    std::string screenshotPath;       // non-empty: save a PNG of the dialog as it opened
    // Runs on the dialog's thread while the dialog is open, before it is answered.
    std::function<void(HWND dialog)> whileOpen;
};

// What the dialog showed when it opened.
struct Observation {
    bool opened = false;
    HWND dialog = nullptr;
    HWND owner = nullptr;             // GetWindow(dialog, GW_OWNER)
    std::string face;                 // text of the face box
    std::string size;                 // text of the size box
    std::string style;                // text of the style box
    bool effectsShown = false;        // underline, strike-out and colour controls visible
    COLORREF colour = 0;              // colour selected in the colour list; CLR_INVALID: none
    // What the driver could not do, empty when all went well. Kept across
    // dialogs: a problem with any dialog answered so far stays visible.
    std::string error;
};

// While alive, answers every font dialog that opens on the constructing
// thread with `answer` and records what it saw (the last dialog's).
//
// A dialog that cannot be answered as asked (a face, style, size or colour
// the dialog does not list, effects asked for while the dialog hides them,
// an OK that the dialog refuses with a message box) is cancelled and the
// problem is recorded in observed().error. A second font dialog that opens
// while one is being answered is cancelled with an error too.
class ScopedAnswer {
public:
    explicit ScopedAnswer(Answer answer);
    ~ScopedAnswer();
    ScopedAnswer(const ScopedAnswer&) = delete;
    ScopedAnswer& operator=(const ScopedAnswer&) = delete;
    const Observation& observed() const;
    int dialogsAnswered() const;

private:
    struct State;
    State* state_;
};

// An answer that confirms with these picks.
Answer Pick(const std::string& face, Style style, int size, bool underline, bool strikeOut,
            const std::string& colour);

// An answer that presses Cancel.
Answer Cancel();

// Saves a picture of a window as PNG; false on failure, and then, when
// reason is given, why (for a file that cannot be written, Windows' text).
bool SaveWindowPng(HWND window, const std::string& path, std::string* reason = nullptr);

// True for a font dialog: a dialog window with the face, style and size
// boxes and an OK button.
bool IsFontDialog(HWND window);

}  // namespace dialogdriver

#endif

#pragma once
// Window messages that the frame passes between windows: the import
// records that one workbench hands to the others (35018..35020) and the
// end of an engine run (UM_THREAD_FINISHED).  They travel as a
// WindowMessageEvent sent synchronously (QCoreApplication::sendEvent) to
// the receiving window; a window reacts by overriding QObject::event.

#include <QEvent>

#include <cstdint>

inline constexpr int UM_THREAD_FINISHED = 35017;

class WindowMessageEvent : public QEvent {
public:
    // The event type shared by all window messages (fixed, so that plug-ins
    // need nothing but this header).
    static constexpr QEvent::Type EventType() { return static_cast<QEvent::Type>(QEvent::User + 0x3517); }

    WindowMessageEvent(int message, std::uintptr_t wparam, std::intptr_t lparam)
        : QEvent(EventType()), message_(message), wparam_(wparam), lparam_(lparam) {}

    int message() const noexcept { return message_; }
    std::uintptr_t wparam() const noexcept { return wparam_; }
    std::intptr_t lparam() const noexcept { return lparam_; }
    // Set by the receiver when it handled the message.
    void setResult(std::intptr_t result) noexcept { result_ = result; }
    std::intptr_t result() const noexcept { return result_; }

private:
    int message_;
    std::uintptr_t wparam_;
    std::intptr_t lparam_;
    std::intptr_t result_ = 0;
};

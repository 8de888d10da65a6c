/*
 * Keeps a running total of megabytes and its peak with the routine that set it; charges and holds
 * book their amount and release it when destroyed.
 */
#include "engine/memory_book.h"

#include <algorithm>

namespace engine {

void MemoryBook::add(double mb, std::string_view routine) {
    current_ += mb;
    // A tie keeps the earlier routine: after 30, a release of 10 and an add of 10, the peak's name
    // stays.
    if (current_ > peak_) {
        peak_ = current_;
        peak_routine_ = "<" + std::string(routine) + "> Subroutine";
    }
}

void MemoryBook::release(double mb) { current_ = std::max(0.0, current_ - mb); }

MemoryCharge::MemoryCharge(MemoryBook* book, double mb, std::string_view routine) : book_(book), mb_(mb) {
    if (!book_) return;
    if (routine.empty()) {
        book_->add_quietly(mb_);
    } else {
        book_->add(mb_, routine);
    }
}

MemoryCharge::~MemoryCharge() {
    if (book_) book_->release(mb_);
}

MemoryHold::~MemoryHold() {
    if (book_) book_->release(mb_);
}

void MemoryHold::hold(double mb, std::string_view routine) {
    if (!book_) {
        mb_ = mb;
        return;
    }
    // Released first, so old and new never count together: 40 replaced by 50 in a total of 100
    // peaks at 110, not 150.
    book_->release(mb_);
    mb_ = mb;
    if (routine.empty()) book_->add_quietly(mb_);
    else book_->add(mb_, routine);
}

void MemoryHold::set_book(MemoryBook* book) {
    if (book == book_) return;
    if (book_) book_->release(mb_);
    book_ = book;
    if (book_) book_->add_quietly(mb_);
}

}  // namespace engine

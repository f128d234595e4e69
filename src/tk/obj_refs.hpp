#pragma once

// Inside the Tk layer: the Tcl objects for a sequence of words, each held by
// one reference for the lifetime of this object (the form Tcl_EvalObjv and
// Tcl_NewListObj take).

#include <tcl.h>

#include <climits>
#include <span>
#include <vector>

#include "tk/value.hpp"

namespace vistrel::tk {

class ObjRefs {
  public:
    explicit ObjRefs(std::span<const Arg> words) {
        if (words.size() > static_cast<std::size_t>(INT_MAX)) {
            throw TclError("too many words for Tcl");
        }
        objs_.reserve(words.size());
        try {
            for (const Arg& word : words) {
                Tcl_Obj* obj = word.make_obj();
                Tcl_IncrRefCount(obj);
                objs_.push_back(obj);
            }
        } catch (...) {
            release();
            throw;
        }
    }
    ~ObjRefs() { release(); }
    ObjRefs(const ObjRefs&) = delete;
    ObjRefs& operator=(const ObjRefs&) = delete;

    int count() const { return static_cast<int>(objs_.size()); }
    Tcl_Obj* const* data() const { return objs_.data(); }

  private:
    void release() noexcept {
        for (Tcl_Obj* obj : objs_) {
            Tcl_DecrRefCount(obj);
        }
        objs_.clear();
    }

    std::vector<Tcl_Obj*> objs_;
};

}  // namespace vistrel::tk

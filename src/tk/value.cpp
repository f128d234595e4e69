/*
 * Converts between UTF-8 strings and Tcl objects and wraps objects in counted references. Pure
 * ASCII text passes through unchanged; anything else goes through Tcl's utf-8 encoding in a
 * Tcl_DString. Value takes one reference per copy and gives it up on destruction. Arg::make_obj
 * builds a new object from whichever alternative its variant holds.
 */
#include "tk/value.hpp"

#include <tcl.h>

#include <climits>
#include <utility>

#include "tk/obj_refs.hpp"

namespace vistrel::tk {

namespace {

Tcl_Encoding utf8_encoding() {
    // Looked up once, on first use, and kept for the rest of the process.
    static const Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
    return encoding;
}

// ASCII without NUL is the same text in real UTF-8 and in Tcl's internal form.
bool needs_conversion(std::string_view text) {
    for (const char c : text) {
        // For example, "abc" is used as is, while "é" or any text with a NUL goes through the
        // encoding.
        if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

int checked_length(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw TclError("string too long for Tcl");
    }
    return static_cast<int>(size);
}

}  // namespace

Tcl_Obj* new_string_obj(std::string_view utf8) {
    const int length = checked_length(utf8.size());
    if (!needs_conversion(utf8)) {
        // An empty view may have a null data(), so a literal is passed instead.
        return Tcl_NewStringObj(length == 0 ? "" : utf8.data(), length);
    }
    Tcl_DString internal;
    Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), length, &internal);
    Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&internal), Tcl_DStringLength(&internal));
    Tcl_DStringFree(&internal);
    return obj;
}

std::string string_of(Tcl_Obj* obj) {
    if (obj == nullptr) {
        return {};
    }
    int length = 0;
    const char* text = Tcl_GetStringFromObj(obj, &length);
    // The byte length comes from Tcl. Tcl's internal NUL is C0 80, so this check sends it through
    // conversion, which turns it back into a real NUL.
    const std::string_view internal(text, static_cast<std::size_t>(length));
    if (!needs_conversion(internal)) {
        return std::string(internal);
    }
    Tcl_DString external;
    Tcl_UtfToExternalDString(utf8_encoding(), text, length, &external);
    std::string result(Tcl_DStringValue(&external),
                       static_cast<std::size_t>(Tcl_DStringLength(&external)));
    Tcl_DStringFree(&external);
    return result;
}

// ---- Value ----

Value::Value(Tcl_Obj* obj) : obj_(obj) {
    if (obj_ != nullptr) {
        Tcl_IncrRefCount(obj_);
    }
}

Value::Value(const Value& other) : Value(other.obj_) {}

Value::Value(Value&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}

// The parameter is already a copy or a moved-from original. Swapping hands the old object to it,
// and it releases that object on return, so self-assignment needs no check.
Value& Value::operator=(Value other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
}

Value::~Value() {
    if (obj_ != nullptr) {
        Tcl_DecrRefCount(obj_);
    }
}

std::string Value::str() const {
    return string_of(obj_);
}

int Value::as_int() const {
    int number = 0;
    // No interpreter is passed, so Tcl leaves no message. An empty Value fails as well: for
    // example, "12" gives 12 while "" throws.
    if (obj_ == nullptr || Tcl_GetIntFromObj(nullptr, obj_, &number) != TCL_OK) {
        throw TclError("expected an integer but got \"" + str() + "\"");
    }
    return number;
}

double Value::as_double() const {
    double number = 0.0;
    if (obj_ == nullptr || Tcl_GetDoubleFromObj(nullptr, obj_, &number) != TCL_OK) {
        throw TclError("expected a number but got \"" + str() + "\"");
    }
    return number;
}

bool Value::as_bool() const {
    int flag = 0;
    if (obj_ == nullptr || Tcl_GetBooleanFromObj(nullptr, obj_, &flag) != TCL_OK) {
        throw TclError("expected a boolean but got \"" + str() + "\"");
    }
    return flag != 0;
}

std::vector<Value> Value::as_list() const {
    std::vector<Value> items;
    // An empty Value reads as an empty list instead of an error.
    if (obj_ == nullptr) {
        return items;
    }
    int count = 0;
    Tcl_Obj** elements = nullptr;
    if (Tcl_ListObjGetElements(nullptr, obj_, &count, &elements) != TCL_OK) {
        throw TclError("expected a list but got \"" + str() + "\"");
    }
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Each item takes its own reference to its element.
        items.emplace_back(elements[i]);
    }
    return items;
}

std::vector<std::string> Value::as_strings() const {
    std::vector<std::string> strings;
    for (const Value& item : as_list()) {
        strings.push_back(item.str());
    }
    return strings;
}

// ---- Arg ----

Arg::Arg(const std::vector<std::string>& items) : value_(Items(items.begin(), items.end())) {}

Arg Arg::list(std::vector<Arg> items) {
    return Arg(Items(std::move(items)));
}

Tcl_Obj* Arg::make_obj() const {
    if (const auto* text = std::get_if<std::string>(&value_)) {
        return new_string_obj(*text);
    }
    if (const auto* number = std::get_if<long long>(&value_)) {
        return Tcl_NewWideIntObj(*number);
    }
    if (const auto* real = std::get_if<double>(&value_)) {
        return Tcl_NewDoubleObj(*real);
    }
    if (const auto* value = std::get_if<Value>(&value_)) {
        // An empty Value yields a fresh empty object, so the caller always gets something to
        // reference.
        return value->obj() != nullptr ? value->obj() : Tcl_NewObj();
    }
    const auto& items = std::get<Items>(value_);
    // ObjRefs holds the element objects until Tcl_NewListObj has taken its own references to them.
    ObjRefs elements(items);
    return Tcl_NewListObj(elements.count(), elements.data());
}

}  // namespace vistrel::tk

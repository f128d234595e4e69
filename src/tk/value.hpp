#pragma once

// Values crossing between C++ and Tcl: arguments going in (Arg), results
// coming out (Value), and the error type of the Tk layer (TclError).
//
// Does: turn C++ strings, numbers and lists into Tcl objects one word at a
// time, and read results back as real UTF-8, numbers, booleans or lists.
// Does not: build or evaluate script text.
//
// Strings on the C++ side are UTF-8. Tcl keeps characters beyond U+FFFF as
// surrogate pairs and NUL as C0 80 internally; both are converted in each
// direction, so what goes in comes back byte for byte. Bytes that are not
// UTF-8 are read as Latin-1 by Tcl and come back re-encoded: callers skip
// such strings at their source.
//
// Values hold Tcl objects and, like everything else here, belong to the Tk
// thread.

#include <concepts>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct Tcl_Obj;

namespace vistrel::tk {

// A Tcl command failed, a result did not have the expected form, or Tk could
// not start. what() holds Tcl's message as UTF-8.
class TclError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A counted reference to one Tcl object.
class Value {
  public:
    Value() = default;             // the empty string
    explicit Value(Tcl_Obj* obj);  // shares `obj`; nullptr is the empty string
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(Value other) noexcept;
    ~Value();

    std::string str() const;
    // These throw TclError when the text is not of that form.
    int as_int() const;
    double as_double() const;
    bool as_bool() const;  // Tcl's forms: 1/0, true/false, yes/no, on/off
    std::vector<Value> as_list() const;
    std::vector<std::string> as_strings() const;

    Tcl_Obj* obj() const noexcept { return obj_; }  // nullptr for the empty string

  private:
    Tcl_Obj* obj_ = nullptr;
};

// Integers other than bool and char (which would rather be mistakes).
template <class T>
concept IntegerWord = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// One word of a Tk command. Converts implicitly from strings, integers,
// reals, Values and lists of strings; Arg::list builds nested lists.
class Arg {
  public:
    Arg(std::string_view text) : value_(std::string(text)) {}
    Arg(const std::string& text) : value_(text) {}
    Arg(const char* text) : value_(std::string(text != nullptr ? text : "")) {}
    template <IntegerWord T>
    Arg(T number) : value_(checked_integer(number)) {}
    template <std::floating_point T>
    Arg(T number) : value_(static_cast<double>(number)) {}
    Arg(Value value) : value_(std::move(value)) {}
    Arg(const std::vector<std::string>& items);

    static Arg list(std::vector<Arg> items);

    // The Tcl object for this word. The caller takes a reference
    // (Tcl_IncrRefCount) for as long as it uses the object.
    Tcl_Obj* make_obj() const;

  private:
    using Items = std::vector<Arg>;
    explicit Arg(Items items) : value_(std::move(items)) {}

    template <std::integral T>
    static long long checked_integer(T number) {
        if constexpr (std::unsigned_integral<T> && sizeof(T) >= sizeof(long long)) {
            if (number > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
                throw std::out_of_range("integer too large for Tcl");
            }
        }
        return static_cast<long long>(number);
    }

    std::variant<std::string, long long, double, Value, Items> value_;
};

// Conversions between real UTF-8 and Tcl's internal form; new objects have a
// reference count of 0.
Tcl_Obj* new_string_obj(std::string_view utf8);
std::string string_of(Tcl_Obj* obj);

}  // namespace vistrel::tk

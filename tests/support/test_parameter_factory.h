// A parameter factory for tests, with no host behind it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/parameter.h"
#include "image/geometry.h"

namespace qm::test {

// A parameter factory with no host behind it: every parameter holds plain values
// that a test sets, starting from the description's defaults. Values can be set for
// the current time and, separately, for other times (get_at falls back to the
// current value for a time that has none). Each parameter kind derives from its
// generic class and from a common base, both virtually from Parameter, exactly as
// a host binding does.

// Every value query, in the order made: "<identifier>: <operation>".
using Query_Log = std::vector<std::string>;

// Stands in for a host's controls: the factory builds one in-memory parameter per description,
// records it in a list and hands it back through its generic interface. A test finds the same
// object by identifier as its concrete kind and sets values on it, while the code under test reads
// them through the generic class. Values live in a small store with one current value and optional
// values per time. The parameters of one factory share a log, to which value queries add an entry
// before they return, so a test can check what was read and in which order.
template <class T>
class Timed_Value {
public:
    explicit Timed_Value(T value) : current(std::move(value)) {}
    const T& get() const { return current; }
    // Times match exactly and nothing is interpolated: after set(1) and set_at(2.0, 5),
    // get_at(2.0) gives 5 but get_at(2.5) gives 1. The reference points into the store, so a later
    // set can change what it shows.
    const T& get_at(double time) const {
        const auto found = at_time.find(time);
        return found == at_time.end() ? current : found->second;
    }
    // Leaves the values of other times alone: a time that was given its own value keeps it after
    // the current one changes.
    void set(T value) { current = std::move(value); }
    // The index operator creates a missing entry before assigning to it, so T must be default
    // constructible; a second value for the same time replaces the first.
    void set_at(double time, T value) { at_time[time] = std::move(value); }

private:
    T current;
    std::map<double, T> at_time;
};

// Virtual inheritance joins this base and a kind's generic class on one Parameter object. That
// lets the overrides here serve every kind, and lets note read the identifier of the description
// the generic class was given.
class Test_Parameter_Base : public virtual Parameter {
public:
    Test_Parameter_Base(std::shared_ptr<Query_Log> log, bool enabled) : enabled(enabled), log(std::move(log)) {}

    // Counts the calls rather than setting a flag, so a test can tell a parameter added twice from
    // one added once.
    void add_to_host() override { ++added_to_host; }
    void set_enabled(bool value) override { enabled = value; }

    int added_to_host = 0;
    // Starts from the description for the kinds that pass its enabled entry; groups, group ends,
    // buttons and custom parameters start as true.
    bool enabled;

protected:
    // Callable from const queries because only the log behind the pointer changes, not the
    // parameter. Without a log the query goes unrecorded.
    void note(const char* operation) const {
        if (log) log->push_back(get_description().identifier + ": " + operation);
    }
    // The value queries of the single-value kinds, noted in the log.
    template <class T>
    const T& noted_get(const Timed_Value<T>& value) const {
        note("get");
        return value.get();
    }
    template <class T>
    const T& noted_get_at(const Timed_Value<T>& value, double time) const {
        // Noted as get_at even when the time has no value of its own and the current one is
        // returned.
        note("get_at");
        return value.get_at(time);
    }

private:
    // Shared ownership keeps the log alive for a parameter that outlives its factory.
    std::shared_ptr<Query_Log> log;
};

// Carries a description but no value, so it adds no query of its own to the log.
class Test_Group_Parameter : public Group_Parameter, public Test_Parameter_Base {
public:
    Test_Group_Parameter(Group_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Group_Parameter(std::move(description)), Test_Parameter_Base(std::move(log), true) {}
};

// Closes a group as a parameter of its own, so it also takes a place in the factory's list and in
// the slot count.
class Test_Group_End_Parameter : public Group_End_Parameter, public Test_Parameter_Base {
public:
    Test_Group_End_Parameter(Group_End_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Group_End_Parameter(std::move(description)), Test_Parameter_Base(std::move(log), true) {}
};

// Has no value to set or query; a test can watch only its enabled state and how often it was added
// to the host.
class Test_Button_Parameter : public Button_Parameter, public Test_Parameter_Base {
public:
    Test_Button_Parameter(Button_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Button_Parameter(std::move(description)), Test_Parameter_Base(std::move(log), true) {}
};

// Keeps only the description; no value is stored for it here.
class Test_Custom_Parameter : public Custom_Parameter, public Test_Parameter_Base {
public:
    Test_Custom_Parameter(Custom_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Custom_Parameter(std::move(description)), Test_Parameter_Base(std::move(log), true) {}
};

// Colour and opacity are stored together but queried apart: get fills red, green and blue, and
// alpha needs a second call, which leaves a second log entry.
class Test_Rgba_Parameter : public Rgba_Parameter, public Test_Parameter_Base {
public:
    // The description is moved into the generic class, which is the first base to take it. The
    // later initialisers must therefore read it back through get_description, as the argument has
    // been moved from by then; the other kinds with values follow the same order.
    Test_Rgba_Parameter(Rgba_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Rgba_Parameter(std::move(description)),
          Test_Parameter_Base(std::move(log), Rgba_Parameter::get_description().enabled),
          value(Rgba_Parameter::get_description().default_color) {}

    // A colour with an opacity control takes a second host slot.
    std::int64_t implementation_count() const override {
        return Rgba_Parameter::get_description().has_alpha_control() ? 2 : 1;
    }

    // Replaces all four components at once, so a test that changes only the opacity has to pass
    // the colour again.
    void set(double r, double g, double b, double a) override { value.set(Color_Rgba{r, g, b, a}); }
    void set_at(double time, Color_Rgba color) { value.set_at(time, color); }

    void get(double& r, double& g, double& b) const override {
        // The suffix separates the two overloads in the log, so a test can see at which precision
        // the colour was read.
        note("get(double)");
        split(value.get(), r, g, b);
    }
    void get_at(double time, double& r, double& g, double& b) const override {
        note("get_at(double)");
        split(value.get_at(time), r, g, b);
    }
    void get(float& r, float& g, float& b) const override {
        note("get(float)");
        split(value.get(), r, g, b);
    }
    void get_at(double time, float& r, float& g, float& b) const override {
        note("get_at(float)");
        split(value.get_at(time), r, g, b);
    }
    double alpha() const override {
        note("alpha");
        return value.get().a;
    }
    double alpha_at(double time) const override {
        note("alpha_at");
        return value.get_at(time).a;
    }

private:
    // T follows the caller's variables, so one body serves both the double and the float overloads
    // and converts each component with an explicit cast.
    template <class T>
    static void split(const Color_Rgba& color, T& r, T& g, T& b) {
        r = static_cast<T>(color.r);
        g = static_cast<T>(color.g);
        b = static_cast<T>(color.b);
    }

    Timed_Value<Color_Rgba> value;
};

// The slider limits come straight from the description and stay fixed, unlike those of the float
// and angle kinds, which can be changed later.
class Test_Int_Parameter : public Int_Parameter, public Test_Parameter_Base {
public:
    Test_Int_Parameter(Int_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Int_Parameter(std::move(description)),
          Test_Parameter_Base(std::move(log), Int_Parameter::get_description().enabled),
          value(Int_Parameter::get_description().default_value) {}

    std::int64_t get() const override { return noted_get(value); }
    std::int64_t get_at(double time) const override { return noted_get_at(value, time); }
    std::int64_t slider_min() const override { return Int_Parameter::get_description().slider_min; }
    std::int64_t slider_max() const override { return Int_Parameter::get_description().slider_max; }
    // Stores the number as given, without holding it to the description's limits.
    void set(std::int64_t new_value) override { value.set(new_value); }
    void set_at(double time, std::int64_t new_value) { value.set_at(time, new_value); }

private:
    Timed_Value<std::int64_t> value;
};

// Besides the value, it keeps the ranges and the precision that can be changed after creation, so
// a test can compare them with what the effect should have set.
class Test_Float_Parameter : public Float_Parameter, public Test_Parameter_Base {
public:
    Test_Float_Parameter(Float_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Float_Parameter(std::move(description)),
          Test_Parameter_Base(std::move(log), Float_Parameter::get_description().enabled),
          valid_min(Float_Parameter::get_description().valid_min),
          valid_max(Float_Parameter::get_description().valid_max),
          precision(Float_Parameter::get_description().precision),
          value(Float_Parameter::get_description().default_value),
          current_slider_min(Float_Parameter::get_description().slider_min),
          current_slider_max(Float_Parameter::get_description().slider_max) {}

    double get() const override { return noted_get(value); }
    double get_at(double time) const override { return noted_get_at(value, time); }
    double slider_min() const override { return current_slider_min; }
    double slider_max() const override { return current_slider_max; }
    void set(double new_value) override { value.set(new_value); }
    void set_at(double time, double new_value) { value.set_at(time, new_value); }
    // Only records the limits; the value is not clamped to them. After set(50) and
    // set_valid_range(0, 10), get still returns 50.
    void set_valid_range(double min, double max) override {
        valid_min = min;
        valid_max = max;
    }
    // Changes what slider_min and slider_max report from now on; the valid range and the value
    // stay as they are.
    void set_slider_range(double min, double max) override {
        current_slider_min = min;
        current_slider_max = max;
    }
    void set_precision(int new_precision) override { precision = new_precision; }

    // As the effect last set them.
    double valid_min;
    double valid_max;
    std::int64_t precision;

private:
    Timed_Value<double> value;
    double current_slider_min;
    double current_slider_max;
};

// Works like the float kind, but with a slider range only: it keeps no valid range and no
// precision.
class Test_Angle_Parameter : public Angle_Parameter, public Test_Parameter_Base {
public:
    Test_Angle_Parameter(Angle_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Angle_Parameter(std::move(description)),
          Test_Parameter_Base(std::move(log), Angle_Parameter::get_description().enabled),
          value(Angle_Parameter::get_description().default_value),
          current_slider_min(Angle_Parameter::get_description().slider_min),
          current_slider_max(Angle_Parameter::get_description().slider_max) {}

    double get() const override { return noted_get(value); }
    double get_at(double time) const override { return noted_get_at(value, time); }
    double slider_min() const override { return current_slider_min; }
    double slider_max() const override { return current_slider_max; }
    // Degrees are kept as given, with no wrap to one turn: 720 reads back as 720, not 0.
    void set(double degrees) override { value.set(degrees); }
    void set_at(double time, double degrees) { value.set_at(time, degrees); }
    void set_slider_range(double min, double max) override {
        current_slider_min = min;
        current_slider_max = max;
    }

private:
    Timed_Value<double> value;
    double current_slider_min;
    double current_slider_max;
};

// Slider ranges have no meaning here, so only the on or off state is stored, for the current time
// and for others.
class Test_Checkbox_Parameter : public Checkbox_Parameter, public Test_Parameter_Base {
public:
    Test_Checkbox_Parameter(Checkbox_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Checkbox_Parameter(std::move(description)),
          Test_Parameter_Base(std::move(log), Checkbox_Parameter::get_description().enabled),
          value(Checkbox_Parameter::get_description().default_value) {}

    bool get() const override { return noted_get(value); }
    bool get_at(double time) const override { return noted_get_at(value, time); }
    void set(bool new_value) override { value.set(new_value); }
    void set_at(double time, bool new_value) { value.set_at(time, new_value); }

private:
    Timed_Value<bool> value;
};

// The value is an index into the description's choices, counted from 0. Indexes set by a test are
// checked, while the default index is taken over unchecked.
class Test_Choice_Parameter : public Choice_Parameter, public Test_Parameter_Base {
public:
    Test_Choice_Parameter(Choice_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Choice_Parameter(std::move(description)),
          Test_Parameter_Base(std::move(log), Choice_Parameter::get_description().enabled),
          value(Choice_Parameter::get_description().default_index) {}

    std::int64_t get() const override { return noted_get(value); }
    std::int64_t get_at(double time) const override { return noted_get_at(value, time); }
    // The check runs before the store is touched, so a rejected index throws and leaves the
    // previous choice in place.
    void set(std::int64_t index) override { value.set(checked(index)); }
    void set_at(double time, std::int64_t index) { value.set_at(time, checked(index)); }

private:
    // A test that selects an entry the control does not have has a fault of its own.
    std::int64_t checked(std::int64_t index) const {
        // The size is cast to a signed type so that a negative index compares correctly. With 3
        // choices, 0 to 2 pass while -1 and 3 throw; an empty list rejects every index.
        const auto count = static_cast<std::int64_t>(Choice_Parameter::get_description().choices.size());
        if (index < 0 || index >= count) throw std::out_of_range("no such choice");
        return index;
    }

    Timed_Value<std::int64_t> value;
};

// The default is scaled once, at construction: a default of (0.5, 0.25) on a layer of 200 by 100
// starts at (100, 25).
class Test_Point_2d_Parameter : public Point_2d_Parameter, public Test_Parameter_Base {
public:
    // The default position is a fraction of the layer; the value is in layer pixels.
    Test_Point_2d_Parameter(Point_2d_Parameter_Description description, std::shared_ptr<Query_Log> log,
                            Vector_2<double> layer_size)
        : Point_2d_Parameter(std::move(description)),
          Test_Parameter_Base(std::move(log), Point_2d_Parameter::get_description().enabled),
          value(Vector_2<double>{Point_2d_Parameter::get_description().default_position.x * layer_size.x,
                                 Point_2d_Parameter::get_description().default_position.y * layer_size.y}) {}

    Vector_2<double> get() const override { return noted_get(value); }
    Vector_2<double> get_at(double time) const override { return noted_get_at(value, time); }
    // Takes layer pixels, not a fraction, and does not scale or limit them.
    void set(Vector_2<double> point) override { value.set(point); }
    void set_at(double time, Vector_2<double> point) { value.set_at(time, point); }

private:
    Timed_Value<Vector_2<double>> value;
};

// Holds no image, only whether a layer is connected; asking that counts as a query and is logged.
class Test_Layer_Parameter : public Layer_Parameter, public Test_Parameter_Base {
public:
    Test_Layer_Parameter(Layer_Parameter_Description description, std::shared_ptr<Query_Log> log)
        : Layer_Parameter(std::move(description)),
          Test_Parameter_Base(std::move(log), Layer_Parameter::get_description().enabled) {}

    bool is_connected() const override {
        note("is_connected");
        return connected;
    }

    // Set directly by a test; there is one state for all times.
    bool connected = false;
};

// Each make function follows one pattern: build the test kind with the shared log, pass it through
// keep, and return it as the generic type.
class Test_Parameter_Factory : public Parameter_Factory {
public:
    // `layer_size` turns the fractional default positions of points into pixels.
    explicit Test_Parameter_Factory(Vector_2<double> layer_size = {100.0, 100.0}) : layer_size(layer_size) {}

    std::shared_ptr<Group_Parameter> make_group(Group_Parameter_Description description) override {
        return keep(std::make_shared<Test_Group_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Group_End_Parameter> make_group_end(Group_End_Parameter_Description description) override {
        return keep(std::make_shared<Test_Group_End_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Rgba_Parameter> make_rgba(Rgba_Parameter_Description description) override {
        return keep(std::make_shared<Test_Rgba_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Int_Parameter> make_int(Int_Parameter_Description description) override {
        return keep(std::make_shared<Test_Int_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Float_Parameter> make_float(Float_Parameter_Description description) override {
        return keep(std::make_shared<Test_Float_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Angle_Parameter> make_angle(Angle_Parameter_Description description) override {
        return keep(std::make_shared<Test_Angle_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Checkbox_Parameter> make_checkbox(Checkbox_Parameter_Description description) override {
        return keep(std::make_shared<Test_Checkbox_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Button_Parameter> make_button(Button_Parameter_Description description) override {
        return keep(std::make_shared<Test_Button_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Choice_Parameter> make_choice(Choice_Parameter_Description description) override {
        return keep(std::make_shared<Test_Choice_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Point_2d_Parameter> make_point_2d(Point_2d_Parameter_Description description) override {
        // The only kind that needs the layer size, because its default position is a fraction.
        return keep(std::make_shared<Test_Point_2d_Parameter>(std::move(description), queries, layer_size));
    }
    std::shared_ptr<Layer_Parameter> make_layer(Layer_Parameter_Description description) override {
        return keep(std::make_shared<Test_Layer_Parameter>(std::move(description), queries));
    }
    std::shared_ptr<Custom_Parameter> make_custom(Custom_Parameter_Description description) override {
        return keep(std::make_shared<Test_Custom_Parameter>(std::move(description), queries));
    }

    // The test parameter of this identifier, as the test kind T; throws when there
    // is none or it is of another kind.
    template <class T>
    std::shared_ptr<T> find(const std::string& identifier) const {
        for (const auto& parameter : parameters) {
            // The first parameter with the identifier decides. Were two made with the same one,
            // the later could be reached only through the list.
            if (parameter->get_description().identifier != identifier) continue;
            // A dynamic cast is required here, since a static cast cannot go down from a virtual
            // base such as Parameter.
            if (auto typed = std::dynamic_pointer_cast<T>(parameter)) return typed;
            throw std::logic_error("parameter \"" + identifier + "\" is of another kind");
        }
        throw std::out_of_range("no parameter \"" + identifier + "\"");
    }

    // Host slots of all parameters, as a host binding would count them.
    std::int64_t slot_count() const {
        std::int64_t count = 0;
        // Kinds that do not override implementation_count add whatever Parameter or their generic
        // class reports; a colour with an opacity control adds 2.
        for (const auto& parameter : parameters) count += parameter->implementation_count();
        return count;
    }

    // Every parameter made, in the order of making.
    std::vector<std::shared_ptr<Parameter>> parameters;
    // Parameters copy this pointer when they are made. To start a fresh recording, clear the log
    // itself; assigning a new one would leave the existing parameters writing to the old.
    std::shared_ptr<Query_Log> queries = std::make_shared<Query_Log>();

private:
    template <class T>
    std::shared_ptr<T> keep(std::shared_ptr<T> parameter) {
        // The list shares ownership, so a parameter stays available to find even after the caller
        // drops its pointer.
        parameters.push_back(parameter);
        return parameter;
    }

    // Read when a point is made; points keep their own scaled value and do not refer to it again.
    Vector_2<double> layer_size;
};

}  // namespace qm::test

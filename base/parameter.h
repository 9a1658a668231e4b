#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/geometry.h"

// The host-independent parameter model. An effect describes each control with a
// description record and hands it to a Parameter_Factory; the factory of a host
// binding answers with an object of the generic kind class, derived once more to
// speak to its host. Nothing here knows a host type.

namespace qm {

// ---------------------------------------------------------------------------
// Descriptions: plain values, copied into the parameter object that they make.

struct Parameter_Description {
    // An empty identifier falls back to the name, so most controls are found by
    // the text the user sees. `identifier` is declared before `name`, so the
    // argument is still whole when the fallback copies it.
    Parameter_Description(std::string name, std::string identifier, std::int64_t id)
        : identifier(identifier.empty() ? name : std::move(identifier)), name(std::move(name)), id(id) {}

    std::string identifier;
    std::string name;
    // The host's persistent number: stored projects refer to values by it.
    std::int64_t id;
    bool animatable = true;
    bool supervised = false;
    bool standard_control_only = false;
    bool start_collapsed = true;
    bool enabled = true;
    bool visible = true;
};

// Opens a group of controls; the controls made until the matching group end belong to it.
struct Group_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;
};

// Closes the innermost open group.
struct Group_End_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;
};

struct Float_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;

    bool display_as_pixels = false;
    bool display_as_percent = false;
    std::int64_t precision = 2;  // decimal places the host shows
    double default_value = 0.0;
    double valid_min = std::numeric_limits<double>::lowest();
    double valid_max = std::numeric_limits<double>::max();
    double slider_min = std::numeric_limits<double>::lowest();
    double slider_max = std::numeric_limits<double>::max();
};

// Values in degrees.
struct Angle_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;

    std::int64_t precision = 2;
    double default_value = 0.0;
    double valid_min = std::numeric_limits<double>::lowest();
    double valid_max = std::numeric_limits<double>::max();
    double slider_min = 0.0;
    double slider_max = 360.0;
};

struct Int_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;

    // Kept within 32 bits, which is what host sliders hold.
    std::int64_t default_value = 0;
    std::int64_t valid_min = 0;
    std::int64_t valid_max = 100;
    std::int64_t slider_min = 0;
    std::int64_t slider_max = 100;
};

// Red, green, blue and alpha in 0..1.
struct Color_Rgba {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
};

struct Rgba_Parameter_Description : Parameter_Description {
    // alpha_id below 1: the colour has no opacity control of its own.
    Rgba_Parameter_Description(std::string name, std::string identifier, std::int64_t id, std::int64_t alpha_id)
        : Parameter_Description(std::move(name), std::move(identifier), id), alpha_id(alpha_id) {}

    bool has_alpha_control() const { return alpha_id >= 1; }

    Color_Rgba default_color;
    // Host parameter number of the separate opacity control.
    std::int64_t alpha_id;
};

struct Checkbox_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;

    bool default_value = false;
};

struct Choice_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;

    std::vector<std::string> choices;  // in the order shown
    std::int64_t default_index = 0;    // 0-based position in choices
};

struct Point_2d_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;

    // Fractions of the layer's width and height.
    Vector_2<double> default_position{0.5, 0.5};
    bool restrict_bounds = false;
};

// An additional layer input chosen by the user.
struct Layer_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;
};

// The host shows `identifier` as the label and `name` on the button.
struct Button_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;
};

// A control whose host side comes from a class derived from the host binding.
struct Custom_Parameter_Description : Parameter_Description {
    using Parameter_Description::Parameter_Description;
};

// ---------------------------------------------------------------------------
// Parameter objects. Every generic kind class derives virtually from Parameter,
// so that a host binding can derive from a kind class and from its own host base
// (itself virtually derived from Parameter) and still hold one Parameter.
//
// Time arguments count frames of the layer, the unit of Plugin::Context's
// current_time; a query without a time reads the value of the current command.

class Parameter {
public:
    virtual ~Parameter() = default;
    // Registers the parameter with the host; the host adapter calls it in the order of making.
    virtual void add_to_host() = 0;
    // Enables or greys out the control while the effect runs.
    virtual void set_enabled(bool enabled) = 0;
    virtual const Parameter_Description& get_description() const = 0;
    // Host parameter slots the parameter occupies.
    virtual std::int64_t implementation_count() const { return 1; }
};

class Group_Parameter : public virtual Parameter {
public:
    explicit Group_Parameter(Group_Parameter_Description description) : description(std::move(description)) {}
    const Group_Parameter_Description& get_description() const override { return description; }

private:
    const Group_Parameter_Description description;
};

class Group_End_Parameter : public virtual Parameter {
public:
    explicit Group_End_Parameter(Group_End_Parameter_Description description) : description(std::move(description)) {}
    const Group_End_Parameter_Description& get_description() const override { return description; }

private:
    const Group_End_Parameter_Description description;
};

class Rgba_Parameter : public virtual Parameter {
public:
    explicit Rgba_Parameter(Rgba_Parameter_Description description) : description(std::move(description)) {}
    const Rgba_Parameter_Description& get_description() const override { return description; }

    virtual void set(double r, double g, double b, double a) = 0;
    virtual void get(double& r, double& g, double& b) const = 0;
    virtual void get_at(double time, double& r, double& g, double& b) const = 0;
    virtual void get(float& r, float& g, float& b) const = 0;
    virtual void get_at(double time, float& r, float& g, float& b) const = 0;
    // Opacity in 0..1, from the separate opacity control when the colour has one.
    virtual double alpha() const = 0;
    virtual double alpha_at(double time) const = 0;

private:
    const Rgba_Parameter_Description description;
};

// The operations after the two queries of the integer, angle, checkbox and point
// kinds, and set_valid_range of the float kind, are optional for a host binding:
// one that cannot change them answers with ASSERT_INCOMPLETE.

class Int_Parameter : public virtual Parameter {
public:
    explicit Int_Parameter(Int_Parameter_Description description) : description(std::move(description)) {}
    const Int_Parameter_Description& get_description() const override { return description; }

    virtual std::int64_t get() const = 0;
    virtual std::int64_t get_at(double time) const = 0;
    virtual std::int64_t slider_min() const = 0;
    virtual std::int64_t slider_max() const = 0;
    virtual void set(std::int64_t value) = 0;

private:
    const Int_Parameter_Description description;
};

class Float_Parameter : public virtual Parameter {
public:
    explicit Float_Parameter(Float_Parameter_Description description) : description(std::move(description)) {}
    const Float_Parameter_Description& get_description() const override { return description; }

    virtual double get() const = 0;
    virtual double get_at(double time) const = 0;
    // The slider range as the host currently holds it.
    virtual double slider_min() const = 0;
    virtual double slider_max() const = 0;
    virtual void set(double value) = 0;
    virtual void set_valid_range(double min, double max) = 0;
    virtual void set_slider_range(double min, double max) = 0;
    virtual void set_precision(int precision) = 0;

private:
    const Float_Parameter_Description description;
};

// Values in degrees.
class Angle_Parameter : public virtual Parameter {
public:
    explicit Angle_Parameter(Angle_Parameter_Description description) : description(std::move(description)) {}
    const Angle_Parameter_Description& get_description() const override { return description; }

    virtual double get() const = 0;
    virtual double get_at(double time) const = 0;
    virtual double slider_min() const = 0;
    virtual double slider_max() const = 0;
    virtual void set(double value) = 0;
    virtual void set_slider_range(double min, double max) = 0;

private:
    const Angle_Parameter_Description description;
};

class Checkbox_Parameter : public virtual Parameter {
public:
    explicit Checkbox_Parameter(Checkbox_Parameter_Description description) : description(std::move(description)) {}
    const Checkbox_Parameter_Description& get_description() const override { return description; }

    virtual bool get() const = 0;
    virtual bool get_at(double time) const = 0;
    virtual void set(bool value) = 0;

private:
    const Checkbox_Parameter_Description description;
};

class Button_Parameter : public virtual Parameter {
public:
    explicit Button_Parameter(Button_Parameter_Description description) : description(std::move(description)) {}
    const Button_Parameter_Description& get_description() const override { return description; }

private:
    const Button_Parameter_Description description;
};

class Choice_Parameter : public virtual Parameter {
public:
    explicit Choice_Parameter(Choice_Parameter_Description description) : description(std::move(description)) {}
    const Choice_Parameter_Description& get_description() const override { return description; }

    // 0-based positions in the description's choices.
    virtual std::int64_t get() const = 0;
    virtual std::int64_t get_at(double time) const = 0;
    virtual void set(std::int64_t index) = 0;

private:
    const Choice_Parameter_Description description;
};

class Point_2d_Parameter : public virtual Parameter {
public:
    explicit Point_2d_Parameter(Point_2d_Parameter_Description description) : description(std::move(description)) {}
    const Point_2d_Parameter_Description& get_description() const override { return description; }

    // The point in the host's layer coordinates.
    virtual Vector_2<double> get() const = 0;
    virtual Vector_2<double> get_at(double time) const = 0;
    virtual void set(Vector_2<double> value) = 0;

private:
    const Point_2d_Parameter_Description description;
};

class Layer_Parameter : public virtual Parameter {
public:
    explicit Layer_Parameter(Layer_Parameter_Description description) : description(std::move(description)) {}
    const Layer_Parameter_Description& get_description() const override { return description; }

    // True when the user has chosen a layer.
    virtual bool is_connected() const = 0;

private:
    const Layer_Parameter_Description description;
};

class Custom_Parameter : public virtual Parameter {
public:
    explicit Custom_Parameter(Custom_Parameter_Description description) : description(std::move(description)) {}
    const Custom_Parameter_Description& get_description() const override { return description; }

private:
    const Custom_Parameter_Description description;
};

// ---------------------------------------------------------------------------
// Makes the parameter objects of one host. An implementation keeps its own
// reference to every object it makes, in the order of making, to register them
// and answer the host; the caller's pointer is the second owner.

class Parameter_Factory {
public:
    virtual ~Parameter_Factory() = default;
    virtual std::shared_ptr<Group_Parameter> make_group(Group_Parameter_Description description) = 0;
    virtual std::shared_ptr<Group_End_Parameter> make_group_end(Group_End_Parameter_Description description) = 0;
    virtual std::shared_ptr<Rgba_Parameter> make_rgba(Rgba_Parameter_Description description) = 0;
    virtual std::shared_ptr<Int_Parameter> make_int(Int_Parameter_Description description) = 0;
    virtual std::shared_ptr<Float_Parameter> make_float(Float_Parameter_Description description) = 0;
    virtual std::shared_ptr<Angle_Parameter> make_angle(Angle_Parameter_Description description) = 0;
    virtual std::shared_ptr<Checkbox_Parameter> make_checkbox(Checkbox_Parameter_Description description) = 0;
    virtual std::shared_ptr<Button_Parameter> make_button(Button_Parameter_Description description) = 0;
    virtual std::shared_ptr<Choice_Parameter> make_choice(Choice_Parameter_Description description) = 0;
    virtual std::shared_ptr<Point_2d_Parameter> make_point_2d(Point_2d_Parameter_Description description) = 0;
    virtual std::shared_ptr<Layer_Parameter> make_layer(Layer_Parameter_Description description) = 0;
    virtual std::shared_ptr<Custom_Parameter> make_custom(Custom_Parameter_Description description) = 0;
};

}  // namespace qm

// The After Effects binding of each parameter kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AE_Effect.h"
#include "base/parameter.h"

namespace qm {

class After_Effects_Host;

// Host side shared by every parameter kind: registers the control with the host
// and reads its record while a command runs. `host` is the adapter of the current
// command, `host_index` the slot of the parameter's first host record.
class Parameter_AE : public virtual Parameter {
public:
    Parameter_AE(After_Effects_Host* host, int host_index) : host(host), host_index(host_index) {}
    ~Parameter_AE() override = default;

    // Fills the flags every kind shares and lets the kind complete and add its record.
    void add_to_host() override;
    void set_enabled(bool enabled) override;
    // Completes `def` for the kind and appends it with PF_ADD_PARAM; returns the host's code.
    virtual PF_Err add_definition(PF_ParamDef& def) = 0;

    // The host's record of slot `index` at host time `time` (negative: the time of
    // the command). Releasing the last reference checks a checked-out record in.
    std::shared_ptr<PF_ParamDef> get_ae_param(int index, int time) const;

    After_Effects_Host* host;
    int host_index;

protected:
    PF_InData* in_data() const;
    // The command's own record of slot `index`, which changes are written to.
    PF_ParamDef* command_param(int index) const;
    // Tells the host that the value in the command's record of `index` changed.
    void commit_change(int index);
    void commit_change() { commit_change(host_index); }
    // The record at the command's time, or of slot `index` at frame `time`.
    std::shared_ptr<PF_ParamDef> current_record() const { return get_ae_param(host_index, -1); }
    std::shared_ptr<PF_ParamDef> record_at(int index, double time) const;
    // Slot `index` checked out at host time `what_time`; checked in by its last owner.
    std::shared_ptr<PF_ParamDef> checkout_record(int index, A_long what_time) const;
    // Copies `text` into the host's name field, cut to what the field holds.
    void copy_name(PF_ParamDef& def, const std::string& text) const;
    PF_Err add_param(PF_ParamDef& def) const;
};

class Group_Parameter_AE : public Group_Parameter, public Parameter_AE {
public:
    Group_Parameter_AE(Group_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Group_Parameter(std::move(description)), Parameter_AE(host, host_index) {}
    PF_Err add_definition(PF_ParamDef& def) override;
};

class Group_End_Parameter_AE : public Group_End_Parameter, public Parameter_AE {
public:
    Group_End_Parameter_AE(Group_End_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Group_End_Parameter(std::move(description)), Parameter_AE(host, host_index) {}
    PF_Err add_definition(PF_ParamDef& def) override;
};

// A colour, followed in the next slot by its opacity slider when it has one.
class Rgba_Parameter_AE : public Rgba_Parameter, public Parameter_AE {
public:
    Rgba_Parameter_AE(Rgba_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Rgba_Parameter(std::move(description)), Parameter_AE(host, host_index), alpha_host_index(host_index + 1) {}

    void set(double r, double g, double b, double a) override;
    void get(double& r, double& g, double& b) const override;
    void get_at(double time, double& r, double& g, double& b) const override;
    void get(float& r, float& g, float& b) const override;
    void get_at(double time, float& r, float& g, float& b) const override;
    double alpha() const override;
    double alpha_at(double time) const override;
    PF_Err add_definition(PF_ParamDef& def) override;
    std::int64_t implementation_count() const override { return get_description().has_alpha_control() ? 2 : 1; }

    int alpha_host_index;

private:
    // 8-bit colour of `record`, replaced by the host's float colour when it has one.
    void read_color(const PF_ParamDef& record, bool ask_float, int failure_line, double& r, double& g, double& b) const;
    double read_alpha(const std::shared_ptr<PF_ParamDef>& record) const;
};

class Int_Parameter_AE : public Int_Parameter, public Parameter_AE {
public:
    Int_Parameter_AE(Int_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Int_Parameter(std::move(description)), Parameter_AE(host, host_index) {}

    std::int64_t get() const override;
    std::int64_t get_at(double time) const override;
    std::int64_t slider_min() const override;
    std::int64_t slider_max() const override;
    void set(std::int64_t value) override;
    PF_Err add_definition(PF_ParamDef& def) override;
};

class Float_Parameter_AE : public Float_Parameter, public Parameter_AE {
public:
    Float_Parameter_AE(Float_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Float_Parameter(std::move(description)), Parameter_AE(host, host_index) {}

    double get() const override;
    double get_at(double time) const override;
    double slider_min() const override;
    double slider_max() const override;
    void set(double value) override;
    void set_valid_range(double min, double max) override;
    void set_slider_range(double min, double max) override;
    void set_precision(int precision) override;
    PF_Err add_definition(PF_ParamDef& def) override;
};

class Angle_Parameter_AE : public Angle_Parameter, public Parameter_AE {
public:
    Angle_Parameter_AE(Angle_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Angle_Parameter(std::move(description)), Parameter_AE(host, host_index) {}

    double get() const override;
    double get_at(double time) const override;
    double slider_min() const override;
    double slider_max() const override;
    void set(double value) override;
    void set_slider_range(double min, double max) override;
    PF_Err add_definition(PF_ParamDef& def) override;
};

class Checkbox_Parameter_AE : public Checkbox_Parameter, public Parameter_AE {
public:
    Checkbox_Parameter_AE(Checkbox_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Checkbox_Parameter(std::move(description)), Parameter_AE(host, host_index) {}

    bool get() const override;
    bool get_at(double time) const override;
    void set(bool value) override;
    PF_Err add_definition(PF_ParamDef& def) override;
};

// Shows the identifier as its label and the name on the button; always supervised.
class Button_Parameter_AE : public Button_Parameter, public Parameter_AE {
public:
    Button_Parameter_AE(Button_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Button_Parameter(std::move(description)), Parameter_AE(host, host_index) {}
    PF_Err add_definition(PF_ParamDef& def) override;

private:
    // The host reads the caption through a pointer; it stays valid for the command.
    std::string caption;
};

// A popup; the host counts its entries from 1, the parameter model from 0.
class Choice_Parameter_AE : public Choice_Parameter, public Parameter_AE {
public:
    Choice_Parameter_AE(Choice_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Choice_Parameter(std::move(description)), Parameter_AE(host, host_index) {}

    std::int64_t get() const override;
    std::int64_t get_at(double time) const override;
    void set(std::int64_t index) override;
    PF_Err add_definition(PF_ParamDef& def) override;

private:
    // The entries joined with "|", read by the host through a pointer.
    std::string names;
};

class Point_2d_Parameter_AE : public Point_2d_Parameter, public Parameter_AE {
public:
    Point_2d_Parameter_AE(Point_2d_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Point_2d_Parameter(std::move(description)), Parameter_AE(host, host_index) {}

    Vector_2<double> get() const override;
    Vector_2<double> get_at(double time) const override;
    void set(Vector_2<double> value) override;
    PF_Err add_definition(PF_ParamDef& def) override;
};

// A layer input. One with id 0 is not shown by the host: it occupies no slot and
// has host index -1, so the slots of the parameters after it and the count the
// host is told stay true, and no checkout reaches another parameter's slot.
class Layer_Parameter_AE : public Layer_Parameter, public Parameter_AE {
public:
    Layer_Parameter_AE(Layer_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Layer_Parameter(std::move(description)), Parameter_AE(host, host_index) {
        if (!registered()) this->host_index = -1;
    }

    bool is_connected() const override;
    PF_Err add_definition(PF_ParamDef& def) override;
    std::int64_t implementation_count() const override { return registered() ? 1 : 0; }

private:
    bool registered() const { return get_description().id != 0; }
};

// The host side of a custom control comes from a class derived from this one.
class Custom_Parameter_AE : public Custom_Parameter, public Parameter_AE {
public:
    Custom_Parameter_AE(Custom_Parameter_Description description, After_Effects_Host* host, int host_index)
        : Custom_Parameter(std::move(description)), Parameter_AE(host, host_index) {}
};

}  // namespace qm

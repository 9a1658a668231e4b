// The host's parameters, values, worlds and the bookkeeping of one command.

#include "standalone_host/host_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace qm::standalone {

namespace {

// One value serves three places: make_world and make_output_world fill the row padding with it,
// and check_worlds looks for bytes that differ. They must stay in step, or each padded output
// would be reported as overrun. A plug-in that writes this very byte into the padding goes
// unnoticed.
const unsigned char padding_byte = 0xA5;

// What a host fills into the fields no test sets: a registered copy's serial
// number, and the shutter of a composition with motion blur at its defaults.
constexpr A_long host_serial_number = 1;
// Angles travel as 16.16 fixed point, so 180 degrees is 180 * 65536 = 11796480. The phase below is
// negated after the shift, which keeps the shift on a positive number.
constexpr PF_Fixed composition_shutter_angle = 180 << 16;
constexpr PF_Fixed composition_shutter_phase = -(90 << 16);

// Decides in value_at whether a time between two keys blends them or holds the earlier one. Popups
// and checkboxes are left out because a blend has no meaning for them: halfway between entries 1
// and 3 would select entry 2, which nobody keyed.
bool is_interpolated(PF_ParamType type) {
    return type == PF_Param_FLOAT_SLIDER || type == PF_Param_SLIDER || type == PF_Param_ANGLE ||
           type == PF_Param_POINT || type == PF_Param_COLOR || type == PF_Param_FIX_SLIDER;
}

// 16.16 fixed point, rounded to the nearest step rather than cut off: 1.5 becomes 98304. The
// result must fit 32 bits, so the magnitude has to stay below 32768.
PF_Fixed to_fixed(double value) { return static_cast<PF_Fixed>(std::llround(value * 65536.0)); }

// Out-of-range input is clamped first, so the cast cannot wrap: 1.2 gives 255 and -0.1 gives 0.
// Halves round away from zero, so 0.5 becomes 127.5 and then 128. is_rounding_of depends on this
// rounding being repeatable.
A_u_char to_byte(double value) { return static_cast<A_u_char>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

PF_LRect intersect(const PF_LRect& first, const PF_LRect& second) {
    PF_LRect overlap{std::max(first.left, second.left), std::max(first.top, second.top),
                     std::min(first.right, second.right), std::min(first.bottom, second.bottom)};
    if (overlap.right < overlap.left) overlap.right = overlap.left;
    if (overlap.bottom < overlap.top) overlap.bottom = overlap.top;
    return overlap;
}

// Text pointers of a record point into the plug-in's memory, which is gone after
// the command; the host keeps its own copies instead.
void clear_text_pointers(PF_ParamDef& def) {
    // The pointers share a union with the other kinds' data, so the type decides which member may
    // be touched. fill_record later puts pointers to the slot's own strings in place of the
    // cleared ones.
    switch (def.param_type) {
        case PF_Param_POPUP: def.u.pd.u.namesptr = nullptr; break;
        case PF_Param_CHECKBOX: def.u.bd.u.nameptr = nullptr; break;
        case PF_Param_BUTTON: def.u.button_d.u.namesptr = nullptr; break;
        default: break;
    }
}

// add_param refuses whatever is not listed here. A type added to this list also needs a case in
// record_value and write_value if it has a value; without one the first returns a default
// Param_Value and the second leaves the record as it was.
bool known_type(PF_ParamType type) {
    switch (type) {
        case PF_Param_LAYER:
        case PF_Param_SLIDER:
        case PF_Param_FIX_SLIDER:
        case PF_Param_ANGLE:
        case PF_Param_CHECKBOX:
        case PF_Param_COLOR:
        case PF_Param_POINT:
        case PF_Param_POPUP:
        case PF_Param_FLOAT_SLIDER:
        case PF_Param_GROUP_START:
        case PF_Param_GROUP_END:
        case PF_Param_BUTTON: return true;
    }
    return false;
}

// For the commands listed here begin() builds no params array and leaves command.params unset. The
// two smart commands are among them: there the plug-in gets its parameters through checkout_param
// and its pixels through the layer checkouts.
bool carries_params(PF_Cmd cmd) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
        case PF_Cmd_GLOBAL_SETUP:
        case PF_Cmd_GLOBAL_SETDOWN:
        case PF_Cmd_PARAMS_SETUP:
        case PF_Cmd_SMART_PRE_RENDER:
        case PF_Cmd_SMART_RENDER: return false;
    }
    return true;
}

}  // namespace

// Slot 0, the input layer, exists from construction on and survives reset_parameters, so the other
// methods index slots[0] without a check. progress_info carries the way back to this object:
// begin() passes its address as effect_ref. The object must therefore stay at one address while a
// command runs.
Standalone_Host::Impl::Impl() {
    slots.emplace_back();
    slots[0].record.def.param_type = PF_Param_LAYER;
    slots[0].current = slots[0].record.def;
    progress_info.host = this;
    install_callbacks(*this);
}

// Goes through report(), so the text lands with the running command, or with the next one if none
// is running.
void Standalone_Host::Impl::report_trap(const char* entry) {
    report(std::string("the plug-in called ") + entry + ", an entry it must never call");
}

// A report made while no command is active cannot belong to a result yet. It waits in
// reports_between_commands, and begin() moves it to the head of the next command's reports.
void Standalone_Host::Impl::report(const std::string& text) {
    if (active) reports.push_back(command_name(cmd) + ": " + text);
    else reports_between_commands.push_back("between commands: " + text);
}

// Looks up whether a test asked for this callback to fail, and with which error. An empty result
// means no failure was configured under that name, which differs from a configured PF_Err_NONE.
std::optional<A_long> Standalone_Host::Impl::fault(const char* callback) const {
    auto found = faults.failing_callbacks.find(callback);
    if (found == faults.failing_callbacks.end()) return std::nullopt;
    return found->second;
}

// ---- Parameters ------------------------------------------------------------

const Slot& Standalone_Host::Impl::slot(const Param_Key& key) const {
    // A key holds either a number or a name. A number may be 0, the input; the name search starts
    // at 1, so the input can be reached by number only. If two parameters share a name, the one
    // registered first is found. Anything unmatched throws instead of returning a null.
    if (key.slot()) {
        int number = *key.slot();
        if (number < 0 || number >= static_cast<int>(slots.size()))
            throw std::invalid_argument("no parameter slot " + std::to_string(number));
        return slots[number];
    }
    for (std::size_t number = 1; number < slots.size(); ++number)
        if (slots[number].record.name == key.name()) return slots[number];
    throw std::invalid_argument("no parameter named \"" + key.name() + "\"");
}

Slot& Standalone_Host::Impl::slot(const Param_Key& key) {
    // Shares the lookup of the const overload. Casting the const away is allowed because this
    // overload runs on a non-const object, whose slots are not const either.
    return const_cast<Slot&>(static_cast<const Impl*>(this)->slot(key));
}

void Standalone_Host::Impl::reset_parameters() {
    // Keeps slot 0 with its layer and keys and drops the rest, so a repeated PF_Cmd_PARAMS_SETUP
    // registers from slot 1 again instead of appending duplicates. Values a caller stored in the
    // dropped slots go with them.
    slots.resize(1);
    ui_updates.clear();
}

// Layer keys hold; they do not blend. The last key at or before the time counts, and a time before
// the first key takes the first. With keys at 10 and 20, time 5 and time 15 both give the layer of
// 10, and time 20 gives that of 20. Without keys the constant layer counts, or null if none is
// connected. The pointer refers into the slot and ends with a change to its layers.
const Layer* Standalone_Host::Impl::layer_at(const Slot& parameter, A_long time) const {
    if (parameter.layer_keys.empty()) return parameter.layer ? &*parameter.layer : nullptr;
    auto after = parameter.layer_keys.upper_bound(time);
    if (after == parameter.layer_keys.begin()) return &after->second;
    return &std::prev(after)->second;
}

namespace {

// An 8-bit colour in the unit range, red, green, blue, alpha.
Param_Value unit_color(const PF_Pixel& pixel) {
    Param_Value color;
    color.v[0] = pixel.red / 255.0;
    color.v[1] = pixel.green / 255.0;
    color.v[2] = pixel.blue / 255.0;
    color.v[3] = pixel.alpha / 255.0;
    return color;
}

}  // namespace

// Turns a record into the host's units: degrees for angles, full-resolution pixels for points, 0
// to 1 for colours. write_value is its counterpart for the Value field. Types without a case, such
// as layers, groups and buttons, give a default Param_Value.
Param_Value Standalone_Host::Impl::record_value(const PF_ParamDef& record, Record_Field field) const {
    const bool dephault = field == Record_Field::Default;
    const PF_ParamDefUnion& kind = record.u;
    Param_Value result;
    auto& values = result.v;
    switch (record.param_type) {
        case PF_Param_FLOAT_SLIDER: values[0] = dephault ? kind.fs_d.dephault : kind.fs_d.value; break;
        case PF_Param_SLIDER: values[0] = dephault ? kind.sd.dephault : kind.sd.value; break;
        case PF_Param_ANGLE: values[0] = (dephault ? kind.ad.dephault : kind.ad.value) / 65536.0; break;
        // The comparison folds any non-zero value to 1, so a plug-in that stores 2 in a checkbox
        // still reads as on.
        case PF_Param_CHECKBOX: values[0] = (dephault ? kind.bd.dephault : kind.bd.value) != 0; break;
        case PF_Param_POPUP: values[0] = dephault ? kind.pd.dephault : kind.pd.value; break;
        case PF_Param_POINT:
            // A default of 50 percent is stored as 3276800; divided by 65536 and by 100 it is 0.5,
            // and on a 1920 pixel wide input it becomes 960. Without an input the default is 0, 0.
            // The result follows the input layer at the current time, so it can change from frame
            // to frame as long as no value is stored.
            if (dephault) {
                // The default is a percentage of the input layer's full-resolution size.
                const Layer* input = layer_at(slots[0], settings.current_time);
                const double width = input ? input->width() : 0, height = input ? input->height() : 0;
                values[0] = kind.td.x_dephault / 65536.0 / 100.0 * width;
                values[1] = kind.td.y_dephault / 65536.0 / 100.0 * height;
            } else {
                // The plug-in sees points in downsampled pixels, so the scale is divided out. At
                // half resolution scale_x() is 0.5, and a record value of 480 means 960 in
                // full-resolution pixels.
                values[0] = kind.td.x_value / 65536.0 / scale_x();
                values[1] = kind.td.y_value / 65536.0 / scale_y();
            }
            break;
        case PF_Param_COLOR: result = unit_color(dephault ? kind.cd.dephault : kind.cd.value); break;
        default: break;
    }
    return result;
}

// Keys win over the constant, and the constant wins over the registered default. Outside the keyed
// range the nearest key holds. Between two keys the interpolated types blend linearly: with 10 at
// time 0 and 20 at time 100, time 25 has the fraction 0.25 and gives 12.5.
Param_Value Standalone_Host::Impl::value_at(const Slot& parameter, A_long time) const {
    if (parameter.keys.empty())
        return parameter.constant ? *parameter.constant : record_value(parameter.record.def, Record_Field::Default);
    auto after = parameter.keys.lower_bound(time);
    if (after != parameter.keys.end() && after->first == time) return after->second;
    // A time before the first key. This test comes before std::prev below, which must not be
    // applied to begin().
    if (after == parameter.keys.begin()) return after->second;
    if (after == parameter.keys.end()) return std::prev(after)->second;
    auto before = std::prev(after);
    if (!is_interpolated(parameter.record.def.param_type)) return before->second;
    // The divisor cannot be zero: the map holds distinct times, and an exact hit returned above.
    // The conversion to double comes after the subtraction, so the times must lie less than the
    // range of A_long apart.
    double fraction = double(time - before->first) / double(after->first - before->first);
    Param_Value blended;
    for (int i = 0; i < 4; ++i)
        blended.v[i] = before->second.v[i] + (after->second.v[i] - before->second.v[i]) * fraction;
    return blended;
}

// With a time, one key is set or replaced and the others stay. Without a time, all keys are
// dropped, because value_at would otherwise keep preferring them to the new constant.
void Standalone_Host::Impl::store_value(Slot& parameter, const Param_Value& value, std::optional<A_long> time) {
    if (time) {
        parameter.keys[*time] = value;
    } else {
        parameter.keys.clear();
        parameter.constant = value;
    }
}

double Standalone_Host::Impl::scale_x() const { return 1.0 / downsample_factor(settings.downsample_x); }

double Standalone_Host::Impl::scale_y() const { return 1.0 / downsample_factor(settings.downsample_y); }

// Tells whether the record still holds the 8-bit form of a precise colour. A red of 0.5 is written
// as 128; if the record still says 128 the precise 0.5 stands, and if it says 129 the plug-in
// changed it. All four channels count, alpha included. Only meaningful for a PF_Param_COLOR
// record, since the comparison reads the colour member of the union.
bool Standalone_Host::Impl::is_rounding_of(const PF_ParamDef& record, const Param_Value& precise) const {
    PF_ParamDef probe = record;
    write_value(probe, precise);
    return std::memcmp(&probe.u.cd.value, &record.u.cd.value, sizeof(PF_Pixel)) == 0;
}

PF_LRect Standalone_Host::Impl::downsampled_extent(const Layer& layer) const {
    return PF_LRect{0, 0, downsampled_length(layer.width(), downsample_factor(settings.downsample_x)),
                    downsampled_length(layer.height(), downsample_factor(settings.downsample_y))};
}
// Writes only the value of the record's own type; limits, defaults and flags stay as they were.
// Points are scaled down to the pixels of the current downsampling, the reverse of what
// record_value does, so both must use the same settings.
void Standalone_Host::Impl::write_value(PF_ParamDef& def, const Param_Value& value) const {
    const auto& values = value.v;
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: def.u.fs_d.value = values[0]; break;
        case PF_Param_SLIDER: def.u.sd.value = static_cast<A_long>(std::lround(values[0])); break;
        case PF_Param_ANGLE: def.u.ad.value = to_fixed(values[0]); break;
        case PF_Param_CHECKBOX: def.u.bd.value = values[0] != 0; break;
        case PF_Param_POPUP: def.u.pd.value = static_cast<A_long>(std::lround(values[0])); break;
        case PF_Param_POINT:
            def.u.td.x_value = to_fixed(values[0] * scale_x());
            def.u.td.y_value = to_fixed(values[1] * scale_y());
            break;
        case PF_Param_COLOR:
            // PF_Pixel begins with alpha, while a Param_Value is ordered red, green, blue, alpha;
            // hence index 3 comes first.
            def.u.cd.value = PF_Pixel{to_byte(values[3]), to_byte(values[0]), to_byte(values[1]), to_byte(values[2])};
            break;
        default: break;
    }
}

// Builds the record the plug-in sees at one time, starting from current so that earlier changes of
// flags and limits show. The text pointers refer to strings inside the slot, so the record must
// not outlive a change to slots. A layer record comes back without pixels; the callers add a world
// where one is due.
PF_ParamDef Standalone_Host::Impl::fill_record(PF_ParamIndex index, A_long time) const {
    const Slot& parameter = slots[index];
    PF_ParamDef def = parameter.current;
    def.uu.change_flags = 0;
    if (def.param_type == PF_Param_LAYER) {
        def.u.ld = PF_LayerDef{};
        def.u.ld.dephault = parameter.current.u.ld.dephault;
        // A connected layer parameter carries no pixels here but a non-null reserved0, so it can
        // be told from an unconnected one. Where a caller puts a world into the record, this
        // reference is replaced by that of the world.
        if (layer_at(parameter, time) != nullptr) def.u.ld.reserved0 = const_cast<Slot*>(&parameter);
        return def;
    }
    write_value(def, value_at(parameter, time));
    switch (def.param_type) {
        case PF_Param_POPUP: def.u.pd.u.namesptr = parameter.names_text.c_str(); break;
        case PF_Param_CHECKBOX: def.u.bd.u.nameptr = parameter.record.label.c_str(); break;
        case PF_Param_BUTTON: def.u.button_d.u.namesptr = parameter.record.label.c_str(); break;
        default: break;
    }
    return def;
}

// Takes flags, and if wanted the value, from a record the plug-in changed. Layer records give
// their flags only, as their pixels belong to the host. The value goes to wherever value_at will
// look for it: a key at the current time if the parameter is keyed, the constant otherwise.
void Standalone_Host::Impl::adopt(PF_ParamIndex index, const PF_ParamDef& def, bool value_too) {
    Slot& parameter = slots[index];
    parameter.current.ui_flags = def.ui_flags;
    if (!value_too || def.param_type == PF_Param_LAYER) return;
    // The whole union is taken, so changed limits and similar fields persist along with the value.
    // Its text pointers came with the plug-in's record and are cleared at once.
    parameter.current.u = def.u;
    clear_text_pointers(parameter.current);
    Param_Value value = record_value(def, Record_Field::Value);
    if (def.param_type == PF_Param_COLOR) {
        // The colour keeps its full precision unless the plug-in changed its 8-bit value.
        const Param_Value now = value_at(parameter, settings.current_time);
        if (is_rounding_of(def, now)) value = now;
    }
    // Storing without a time would erase the existing keys, so a keyed parameter gets a key at the
    // current time instead.
    store_value(parameter, value, parameter.keys.empty() ? std::nullopt : std::optional<A_long>(settings.current_time));
}

// ---- Worlds ----------------------------------------------------------------

World_Format Standalone_Host::Impl::render_format() const { return World_Format{settings.kind, settings.bits}; }

// An explicit layer_bits setting comes first, then the Premiere rule, then the render format. Only
// checkout_param uses this; the input of a params array and the smart render's layers take
// render_format() directly.
World_Format Standalone_Host::Impl::checkout_format() const {
    if (settings.layer_bits) return World_Format{settings.kind, *settings.layer_bits};
    // Premiere Pro hands out checked-out layers in 8 bits unless the effect asked
    // for them to follow the render's format.
    if (settings.kind == Host_Kind::Premiere && !follow_render_format) return World_Format{Host_Kind::Premiere, 8};
    return render_format();
}

World_Record& Standalone_Host::Impl::add_world(int width, int height, const World_Format& format, void* data,
                                               std::size_t rowbytes, std::string what) {
    // The address of this record is kept in world_by_data, smart_pixels, output_world and the
    // world's reserved0, so worlds must be a container whose elements stay put while it grows. The
    // pixel memory is not owned through data; callers that own it place it in record.memory
    // afterwards.
    World_Record& record = worlds.emplace_back();
    record.format = format;
    record.what = std::move(what);
    record.world.data = reinterpret_cast<PF_PixelPtr>(data);
    record.world.world_flags = format.bits == 16 ? PF_WorldFlag_DEEP : 0;
    record.world.rowbytes = static_cast<A_long>(rowbytes);
    record.world.width = width;
    record.world.height = height;
    record.world.extent_hint = PF_LRect{0, 0, width, height};
    record.world.pix_aspect_ratio = PF_RationalScale{1, 1};
    // find_world searches by pixel address, so two worlds of one command must not share their
    // data. make_layer_world checks for that before it hands out a buffer in place.
    world_by_data[record.world.data] = &record;
    return record;
}

World_Record& Standalone_Host::Impl::make_world(const Image& image, const World_Format& format, std::string what) {
    const std::size_t rowbytes = world_rowbytes(format, image.width, settings.row_padding);
    std::vector<unsigned char> memory = world_bytes(image, format, static_cast<int>(rowbytes), padding_byte);
    // The world receives the buffer's address before the vector moves into the record. Moving a
    // vector hands over its buffer, so the address stays valid; a copy here would leave the world
    // pointing at freed memory.
    World_Record& record = add_world(image.width, image.height, format, memory.data(), rowbytes, std::move(what));
    record.memory = std::move(memory);
    return record;
}

// Remembers the checksum by the address of the pixels, so handing out an unchanged frame again
// need not go over all its bytes. check_worlds updates the entry when it finds the frame altered.
std::uint64_t Standalone_Host::Impl::layer_checksum(const World_Pixels& pixels) {
    auto known = layer_checksums.find(&pixels);
    if (known != layer_checksums.end()) return known->second;
    return layer_checksums[&pixels] = pixel_checksum(pixels);
}

World_Record& Standalone_Host::Impl::make_layer_world(const Layer& layer, const World_Format& format,
                                                      std::string what) {
    const int fx = downsample_factor(settings.downsample_x), fy = downsample_factor(settings.downsample_y);
    const World_Pixels* pixels = layer.pixels.get();
    World_Record* made = nullptr;
    // The buffer itself is handed out only if the plug-in would see the same thing in a copy:
    // equal format, no downsampling, the row length the settings ask for. The last test keeps a
    // buffer from going out twice in one command, for instance as input and as checked-out
    // parameter; the second request gets a copy.
    if (pixels && pixels->format == format && fx == 1 && fy == 1 &&
        pixels->rowbytes == world_rowbytes(format, pixels->width, settings.row_padding) &&
        world_by_data.count(reinterpret_cast<PF_PixelPtr>(const_cast<unsigned char*>(pixels->bytes.data()))) == 0) {
        // Handed out in place, as a host hands out a frame it holds; the checksum
        // shows afterwards whether the plug-in wrote into it.
        made = &add_world(pixels->width, pixels->height, format, const_cast<unsigned char*>(pixels->bytes.data()),
                          pixels->rowbytes, std::move(what));
        // Marks the world as borrowed, so check_worlds compares checksums instead of a spare copy.
        // The layer must keep these pixels alive until end() has run.
        made->source = pixels;
        made->source_checksum = layer_checksum(*pixels);
    } else {
        made =
            &make_world(downsample(pixels ? image_from_world(*pixels) : layer.image, fx, fy), format, std::move(what));
        // A second copy of the bytes, padding included, which check_worlds compares with the
        // memory after the command.
        made->pristine = made->memory;
    }
    World_Record& record = *made;
    record.world.origin_x = layer.origin_x;
    record.world.origin_y = layer.origin_y;
    record.world.pix_aspect_ratio = layer.pixel_aspect;
    record.world.reserved0 = &record;  // the host's reference of the layer
    return record;
}

World_Record& Standalone_Host::Impl::make_output_world(int width, int height, A_long origin_x, A_long origin_y) {
    // An empty or inverted request becomes a world of zero size, which the size calculations below
    // can take.
    width = std::max(0, width);
    height = std::max(0, height);
    World_Record* made = nullptr;
    if (output_target != nullptr) {
        // The caller's buffer, reused: only the padding after each row is set, which
        // shows whether the plug-in wrote past a row's end.
        World_Pixels& target = *output_target;
        const World_Format format = render_format();
        const std::size_t rowbytes = world_rowbytes(format, width, settings.row_padding);
        target.reshape(format, width, height, rowbytes);
        const std::size_t row = static_cast<std::size_t>(width) * format.pixel_bytes();
        for (int y = 0; y < height; ++y) std::memset(target.row(y) + row, padding_byte, rowbytes - row);
        made = &add_world(width, height, format, target.bytes.data(), rowbytes, "the output");
        // The record holds the bytes for the length of the command, as it does for a world made
        // here, so check_worlds reads both kinds alike. Swapping vectors exchanges their buffers,
        // so world.data stays valid. Until end() swaps back, the caller's target has no bytes of
        // its own.
        made->memory.swap(target.bytes);
    } else {
        made = &make_world(Image(width, height), render_format(), "the output");
    }
    World_Record& record = *made;
    record.is_output = true;
    record.world.world_flags |= PF_WorldFlag_WRITEABLE;
    record.world.origin_x = origin_x;
    record.world.origin_y = origin_y;
    record.world.pix_aspect_ratio = settings.pixel_aspect_ratio;
    return record;
}

// Compares the pixel address, not the address of the struct, so a copy the plug-in made of a
// PF_EffectWorld is recognised too. Null means that the world was not handed out during this
// command.
World_Record* Standalone_Host::Impl::find_world(const PF_EffectWorld* world) {
    if (world == nullptr) return nullptr;
    auto found = world_by_data.find(world->data);
    return found == world_by_data.end() ? nullptr : found->second;
}

PF_LRect Standalone_Host::Impl::frame_rect() const {
    const Layer* input = layer_at(slots[0], settings.current_time);
    return input ? downsampled_extent(*input) : PF_LRect{};
}

// Gives the room behind a text destination the host knows, which is the message buffer of the
// active command. Zero stands for an unknown destination, not for a full one.
std::size_t Standalone_Host::Impl::text_capacity(const char* destination) const {
    if (active && destination == out_data.return_msg) return sizeof(out_data.return_msg);
    return 0;
}

// ---- Callbacks ---------------------------------------------------------------

PF_Err Standalone_Host::Impl::checkout_param(PF_ParamIndex index, A_long time, A_u_long time_scale,
                                             PF_ParamDef* param) {
    // Refused calls leave neither a world nor an issued record behind, so they need no check-in. A
    // wrong time scale is different: it is reported, and the checkout goes on with the time as
    // given.
    if (param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (index < 0 || index >= static_cast<PF_ParamIndex>(slots.size())) return PF_Err_INVALID_INDEX;
    if (time_scale != settings.time_scale)
        report("checkout_param with time scale " + std::to_string(time_scale) + " instead of the command's " +
               std::to_string(settings.time_scale));
    *param = fill_record(index, time);
    if (param->param_type == PF_Param_LAYER) {
        if (const Layer* layer = layer_at(slots[index], time))
            param->u.ld = make_layer_world(*layer, checkout_format(), "parameter " + std::to_string(index)).world;
        // Assigning the world replaced the whole layer member, the default included, so the
        // default is put back.
        param->u.ld.dephault = slots[index].current.u.ld.dephault;
    }
    // Comes last because issue() copies the finished record. find_issued recognises it by that
    // copy, which must hold the pixel address and the values the plug-in received.
    issue(param, index, time, false);
    return PF_Err_NONE;
}

// Notes where the record was put and what it contained. The flag in_array separates the records of
// the params array, which need no check-in, from those the plug-in checked out itself.
void Standalone_Host::Impl::issue(const PF_ParamDef* address, PF_ParamIndex index, A_long time, bool in_array) {
    issued.push_back(Issued_Record{address, *address, index, time, in_array});
}

// The plug-in may pass a copy of its record, so the address is the weakest clue and is tried last.
// A layer with pixels is known by its pixel address alone, and a miss there ends the search. Other
// records are first compared byte for byte, then by address, which still finds one whose contents
// the plug-in changed.
std::vector<Issued_Record>::iterator Standalone_Host::Impl::find_issued(const PF_ParamDef* record,
                                                                        bool checked_out_only) {
    const bool has_pixels = record->param_type == PF_Param_LAYER && record->u.ld.data != nullptr;
    // The latest first: a plug-in may reuse the buffer of a record it checked in.
    const auto find = [&](auto same) {
        auto found = std::find_if(issued.rbegin(), issued.rend(), [&](const Issued_Record& issued_record) {
            return !(checked_out_only && issued_record.in_array) && same(issued_record);
        });
        // A reverse iterator refers to the element before its base, so std::prev turns it into the
        // forward iterator that erase() in checkin_param needs.
        return found == issued.rend() ? issued.end() : std::prev(found.base());
    };
    if (has_pixels) {
        return find([&](const Issued_Record& issued_record) {
            return issued_record.filled.param_type == PF_Param_LAYER &&
                   issued_record.filled.u.ld.data == record->u.ld.data;
        });
    }
    auto found = find([&](const Issued_Record& issued_record) {
        return std::memcmp(&issued_record.filled, record, sizeof(PF_ParamDef)) == 0;
    });
    if (found != issued.end()) return found;
    return find([&](const Issued_Record& issued_record) { return issued_record.address == record; });
}

PF_Err Standalone_Host::Impl::checkin_param(PF_ParamDef* param) {
    if (param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Records of the params array are excluded, so checking one of them in is reported as an
    // error. A second check-in is also refused unless another matching checkout is still open,
    // because the first one erased its entry.
    auto found = find_issued(param, true);
    if (found == issued.end()) {
        report("checkin_param of a record that is not checked out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    issued.erase(found);
    return PF_Err_NONE;
}

// Appends one slot, or nothing if an error is returned. A call at the wrong time, a repeated id or
// a wrong popup count is only reported, and the parameter is still added. The text the record
// points to is copied here, while the plug-in's memory is still there.
PF_Err Standalone_Host::Impl::add_param(PF_ParamIndex index, const PF_ParamDef* def) {
    if (cmd != PF_Cmd_PARAMS_SETUP) report("add_param outside of PF_Cmd_PARAMS_SETUP");
    if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (index != -1) {
        report("add_param with index " + std::to_string(index) + "; only -1 (append) is offered");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (!known_type(def->param_type)) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    auto slot_number = static_cast<PF_ParamIndex>(slots.size());
    std::string where = "parameter " + std::to_string(slot_number);

    Slot added;
    added.record.slot = slot_number;
    added.record.def = *def;
    // The search stops at the end of the field, so a name without a terminator is noticed before
    // it is read as a string. The terminator is then set in the host's copy, never in the
    // plug-in's record.
    const char* end = static_cast<const char*>(std::memchr(def->name, '\0', sizeof(def->name)));
    if (end == nullptr) {
        report(where + ": its name fills the host's field of " + std::to_string(PF_MAX_EFFECT_PARAM_NAME_LEN) +
               " characters without an end");
        added.record.def.name[PF_MAX_EFFECT_PARAM_NAME_LEN] = '\0';
    }
    added.record.name = added.record.def.name;
    // An id of 0 counts as not set, so several parameters may have it. The input in slot 0 is not
    // compared.
    for (std::size_t i = 1; i < slots.size(); ++i) {
        if (def->uu.id != 0 && slots[i].record.def.uu.id == def->uu.id)
            report(where + " (\"" + added.record.name + "\") uses the persistent id " + std::to_string(def->uu.id) +
                   " of parameter " + std::to_string(i) + " (\"" + slots[i].record.name + "\")");
    }
    switch (def->param_type) {
        case PF_Param_POPUP: {
            if (def->u.pd.u.namesptr == nullptr) {
                report(where + ": a popup without entries");
                return PF_Err_BAD_CALLBACK_PARAM;
            }
            added.names_text = def->u.pd.u.namesptr;
            std::stringstream entries(added.names_text);
            for (std::string entry; std::getline(entries, entry, '|');) added.record.choices.push_back(entry);
            // std::getline gives no entry after a final separator, so the empty last one is added
            // by hand. "A|B|" splits into A and B and becomes three entries; "A||B" gives its
            // empty middle entry without help. An empty text has no entries at all.
            if (!added.names_text.empty() && added.names_text.back() == '|') added.record.choices.emplace_back();
            if (static_cast<int>(added.record.choices.size()) != def->u.pd.num_choices)
                report(where + ": num_choices is " + std::to_string(def->u.pd.num_choices) + " but the text has " +
                       std::to_string(added.record.choices.size()) + " entries");
            if (def->u.pd.dephault < 1 || def->u.pd.dephault > def->u.pd.num_choices)
                report(where + ": popup default " + std::to_string(def->u.pd.dephault) + " is not among its choices");
            break;
        }
        case PF_Param_CHECKBOX:
            if (def->u.bd.u.nameptr) added.record.label = def->u.bd.u.nameptr;
            break;
        case PF_Param_BUTTON:
            if (def->u.button_d.u.namesptr) added.record.label = def->u.button_d.u.namesptr;
            break;
        default: break;
    }
    // The cleared record is then copied into current, so neither of them keeps a pointer into the
    // plug-in. record.def remains as the registered state, while current takes up later changes.
    clear_text_pointers(added.record.def);
    added.current = added.record.def;
    added.current.uu.change_flags = 0;
    slots.push_back(std::move(added));
    return PF_Err_NONE;
}

// Hands out sizes and a promise, no pixels. The checkout is stored in pre_render, which outlives
// this command, and checkout_layer_pixels looks it up by id during the render. Index, id and time
// are kept together so the render gets the layer of the time asked for here.
PF_Err Standalone_Host::Impl::checkout_layer(PF_ParamIndex index, A_long id, const PF_RenderRequest* request,
                                             A_long time, PF_CheckoutResult* result) {
    if (cmd != PF_Cmd_SMART_PRE_RENDER) {
        report("checkout_layer outside of PF_Cmd_SMART_PRE_RENDER");
        return PF_Err_INVALID_CALLBACK;
    }
    if (request == nullptr || result == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (index < 0 || index >= static_cast<PF_ParamIndex>(slots.size())) return PF_Err_INVALID_INDEX;
    if (slots[index].record.def.param_type != PF_Param_LAYER) return PF_Err_BAD_CALLBACK_PARAM;
    const auto nonzero = [](auto value) { return value != 0; };
    if (std::any_of(std::begin(request->unused), std::end(request->unused), nonzero) ||
        std::any_of(std::begin(request->reserved), std::end(request->reserved), nonzero))
        report("checkout_layer of parameter " + std::to_string(index) +
               " with a request whose unused or reserved "
               "fields are not zero");
    Layer_Checkout checkout;
    checkout.index = index;
    checkout.checkout_id = id;
    checkout.request = *request;
    checkout.time = time;
    *result = PF_CheckoutResult{};
    // An unconnected layer is no error: the plug-in gets a zeroed result, and the checkout is
    // stored with connected unset.
    if (const Layer* layer = layer_at(slots[index], time)) {
        result->max_result_rect = downsampled_extent(*layer);
        result->result_rect = intersect(request->rect, result->max_result_rect);
        result->par = layer->pixel_aspect;
        // The reference size is in full-resolution pixels, the rectangles above are in downsampled
        // ones. A 1920 by 1080 layer at half resolution has a maximum rectangle of 960 by 540 and
        // still a reference size of 1920 by 1080.
        result->ref_width = layer->width();
        result->ref_height = layer->height();
        checkout.connected = true;
    }
    checkout.result = *result;
    pre_render.checkouts.push_back(checkout);
    return PF_Err_NONE;
}

PF_Err Standalone_Host::Impl::checkout_layer_pixels(A_long id, PF_EffectWorld** pixels) {
    if (cmd != PF_Cmd_SMART_RENDER) {
        report("checkout_layer_pixels outside of PF_Cmd_SMART_RENDER");
        return PF_Err_INVALID_CALLBACK;
    }
    if (pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Searches from the back, so if the pre-render used an id twice, the later checkout counts.
    auto known = std::find_if(pre_render.checkouts.rbegin(), pre_render.checkouts.rend(),
                              [&](const Layer_Checkout& checkout) { return checkout.checkout_id == id; });
    if (known == pre_render.checkouts.rend()) {
        report("checkout_layer_pixels of checkout id " + std::to_string(id) +
               ", which the pre-render did not check out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *pixels = nullptr;
    // An unconnected layer gives a null world together with PF_Err_NONE, so the plug-in has to
    // test the pointer as well as the error.
    if (!known->connected) return PF_Err_NONE;
    auto held = smart_pixels.find(id);
    if (held == smart_pixels.end()) {
        const Layer* layer = layer_at(slots[known->index], known->time);
        if (layer == nullptr) return PF_Err_NONE;
        World_Record& record = make_layer_world(*layer, render_format(), "parameter " + std::to_string(known->index));
        // Asking again for the same id returns the same world, not a new copy. The world covers
        // the whole downsampled layer, not just the rectangle the pre-render asked for.
        held = smart_pixels.emplace(id, &record).first;
    }
    *pixels = &held->second->world;
    return PF_Err_NONE;
}

PF_Err Standalone_Host::Impl::checkout_output(PF_EffectWorld** output) {
    if (cmd != PF_Cmd_SMART_RENDER) {
        report("checkout_output outside of PF_Cmd_SMART_RENDER");
        return PF_Err_INVALID_CALLBACK;
    }
    if (output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (output_world == nullptr) {
        // The output covers the part of the pre-render's result rectangle that lies in the
        // requested frame. Its corner becomes the world's origin, from which end() finds its place
        // in the frame. With a result of 10..60 and a frame of 0..100 the world is 50 wide with
        // origin 10. Later calls in the command return this same world.
        PF_LRect rect = intersect(pre_render.output.result_rect, frame_request);
        output_world = &make_output_world(rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top);
    }
    *output = &output_world->world;
    return PF_Err_NONE;
}

PF_Err Standalone_Host::Impl::update_param_ui(PF_ParamIndex index, const PF_ParamDef* def) {
    if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Starts at 1: the input in slot 0 cannot be updated this way.
    if (index < 1 || index >= static_cast<PF_ParamIndex>(slots.size())) return PF_Err_INVALID_INDEX;
    if (def->param_type != slots[index].record.def.param_type) {
        report("PF_UpdateParamUI of parameter " + std::to_string(index) + " with a record of another type");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    PF_ParamDef copy = *def;
    clear_text_pointers(copy);
    if (copy.param_type == PF_Param_LAYER) copy.u.ld = PF_LayerDef{};
    // Kept as a log of what the plug-in asked for, without pointers that would dangle after the
    // call. adopt() then works on the original record.
    ui_updates.emplace_back(index, copy);
    adopt(index, *def, true);
    return PF_Err_NONE;
}

PF_Err Standalone_Host::Impl::float_color(const PF_ParamDef* def, PF_PixelFloat* color) {
    if (def == nullptr || color == nullptr || def->param_type != PF_Param_COLOR) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_Pixel& pixel = def->u.cd.value;
    *color = PF_PixelFloat{pixel.alpha / 255.0f, pixel.red / 255.0f, pixel.green / 255.0f, pixel.blue / 255.0f};
    // Searches the params array as well as the checkouts, since the plug-in may ask about either.
    // A record the host did not issue keeps the 8-bit colour set above.
    auto found = find_issued(def, false);
    if (found == issued.end()) return PF_Err_NONE;
    // The record's colour at full precision, unless the plug-in changed its 8-bit value.
    const Param_Value precise = value_at(slots[found->slot], found->time);
    if (!is_rounding_of(*def, precise)) return PF_Err_NONE;
    // Alpha is left at its 8-bit value; only the three colour channels take the stored precision.
    color->red = static_cast<float>(precise.v[0]);
    color->green = static_cast<float>(precise.v[1]);
    color->blue = static_cast<float>(precise.v[2]);
    return PF_Err_NONE;
}

// ---- Commands ----------------------------------------------------------------

Command Standalone_Host::Impl::begin(PF_Cmd new_cmd, const Command_Options& options) {
    // The checks that throw here stand before active is set, so a refused command leaves the host
    // idle and a corrected one can be started. Calls must alternate: a second begin() before end()
    // throws.
    if (active) throw std::logic_error("begin_command while " + command_name(cmd) + " has not ended");
    pixel_format_code(settings.kind, settings.bits);  // throws for a depth no host has
    if (settings.layer_bits) pixel_format_code(settings.kind, *settings.layer_bits);
    int factor_x = downsample_factor(settings.downsample_x), factor_y = downsample_factor(settings.downsample_y);
    bool renders = new_cmd == PF_Cmd_RENDER || new_cmd == PF_Cmd_SMART_PRE_RENDER || new_cmd == PF_Cmd_SMART_RENDER;
    const Layer* input = layer_at(slots[0], settings.current_time);
    if (renders && input == nullptr)
        throw std::logic_error(command_name(new_cmd) + " needs an input layer (set_input)");

    active = true;
    cmd = new_cmd;
    thread = std::this_thread::get_id();
    reports = std::move(reports_between_commands);
    reports_between_commands.clear();
    calls.clear();
    progress_count = 0;
    // Must come before num_params is filled in below, so the plug-in starts its registration with
    // one slot, the input.
    if (cmd == PF_Cmd_PARAMS_SETUP) reset_parameters();
    if (cmd == PF_Cmd_SMART_PRE_RENDER) {
        dispose_pre_render_data();  // of a pre-render that no render followed
        pre_render = Pre_Render_Record{};
    }

    // The callback table is filled in once, by the constructor, so it is carried over the reset of
    // the remaining fields.
    PF_InteractCallbacks inter = in_data.inter;
    in_data = PF_InData{};
    in_data.inter = inter;
    in_data.utils = &utils;
    in_data.effect_ref = &progress_info;
    in_data.quality = PF_Quality_HI;
    in_data.version = settings.api_version;
    in_data.serial_num = host_serial_number;
    // An id from the settings wins; 0 means none was given, and the host kind then decides.
    in_data.appl_id = settings.appl_id != 0                       ? settings.appl_id
                      : settings.kind == Host_Kind::After_Effects ? appl_id_after_effects
                                                                  : appl_id_premiere;
    in_data.num_params = static_cast<A_long>(slots.size());
    in_data.current_time = settings.current_time;
    in_data.time_step = settings.time_step;
    in_data.local_time_step = settings.local_time_step;
    in_data.total_time = settings.total_time;
    in_data.time_scale = settings.time_scale;
    in_data.field = PF_Field_FRAME;
    in_data.shutter_angle = composition_shutter_angle;
    in_data.shutter_phase = composition_shutter_phase;
    in_data.width = input ? input->width() : 0;
    in_data.height = input ? input->height() : 0;
    // The whole downsampled input until a smart command narrows it below. It starts at 0, 0, so
    // its right and bottom edges also serve as width and height.
    frame_request = frame_rect();
    in_data.extent_hint = frame_request;
    in_data.downsample_x = PF_RationalScale{1, static_cast<A_u_long>(factor_x)};
    in_data.downsample_y = PF_RationalScale{1, static_cast<A_u_long>(factor_y)};
    in_data.pixel_aspect_ratio = settings.pixel_aspect_ratio;
    in_data.in_flags = PF_InFlag_NONE;
    in_data.pica_basicP = &basic;
    // The output origin and the input's origin before earlier effects are those of
    // a layer that no effect before this one moved.
    in_data.output_origin_x = 0;
    in_data.output_origin_y = 0;
    in_data.pre_effect_source_origin_x = 0;
    in_data.pre_effect_source_origin_y = 0;
    out_data = PF_OutData{};
    out_data.num_params = in_data.num_params;
    out_data.width = frame_request.right;
    out_data.height = frame_request.bottom;

    Command command;
    command.cmd = cmd;
    command.in_data = &in_data;
    command.out_data = &out_data;
    param_storage.clear();
    param_pointers.clear();
    if (carries_params(cmd)) {
        // Sized in one step before any address is taken. issue() and param_pointers both keep
        // addresses of these elements, and a later growth of the vector would leave them dangling.
        param_storage.resize(slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            PF_ParamDef& def = param_storage[i];
            def = fill_record(static_cast<PF_ParamIndex>(i), settings.current_time);
            // Only the input gets pixels here. Other layer parameters come without them, and the
            // plug-in has to check them out.
            if (i == 0 && input != nullptr) def.u.ld = make_layer_world(*input, render_format(), "the input").world;
            issue(&def, static_cast<PF_ParamIndex>(i), settings.current_time, true);
        }
        for (auto& def : param_storage) param_pointers.push_back(&def);
        command.params = param_pointers.data();
    }
    if (cmd == PF_Cmd_RENDER) {
        output_world = &make_output_world(frame_request.right, frame_request.bottom, 0, 0);
        command.output = &output_world->world;
    }
    if (!options.null_extra) {
        if (cmd == PF_Cmd_USER_CHANGED_PARAM) {
            changed_extra.param_index = options.changed_param;
            command.extra = &changed_extra;
        } else if (cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER) {
            PF_RenderRequest request{};
            request.rect = settings.output_request ? *settings.output_request : frame_request;
            request.channel_mask = 0xF;
            // From here on the frame is what was asked for, not the whole layer. checkout_output
            // clips to it, and end() builds the finished frame in its size. With null_extra this
            // step is skipped and the whole frame remains.
            frame_request = request.rect;
            auto bits = static_cast<A_short>(settings.bits);
            if (cmd == PF_Cmd_SMART_PRE_RENDER) {
                pre_input = PF_PreRenderInput{};
                pre_input.output_request = request;
                pre_input.bitdepth = bits;
                pre_input.what_gpu = PF_GPU_Framework_NONE;
                pre_output = PF_PreRenderOutput{};
                pre_extra = PF_PreRenderExtra{&pre_input, &pre_output, &pre_callbacks};
                command.extra = &pre_extra;
            } else {
                smart_input = PF_SmartRenderInput{};
                smart_input.output_request = request;
                smart_input.bitdepth = bits;
                // What the pre-render left for the render comes back to it.
                smart_input.pre_render_data = pre_render.output.pre_render_data;
                smart_input.what_gpu = PF_GPU_Framework_NONE;
                smart_extra = PF_SmartRenderExtra{&smart_input, &smart_callbacks};
                command.extra = &smart_extra;
            }
        }
    }
    // Set last, once the command is complete, and taken back by end().
    set_thread_host(this);
    return command;
}

// Runs the plug-in's own deleter if both the data and the deleter were given. Both pointers are
// cleared afterwards, so a second call does nothing; end() of the smart render and the next
// pre-render can each call it without freeing twice.
void Standalone_Host::Impl::dispose_pre_render_data() {
    PF_PreRenderOutput& output = pre_render.output;
    if (output.pre_render_data != nullptr && output.delete_pre_render_data_func != nullptr)
        output.delete_pre_render_data_func(output.pre_render_data);
    output.pre_render_data = nullptr;
    output.delete_pre_render_data_func = nullptr;
}

// Tells by comparison whether the plug-in wrote where it must not. An output is checked in the
// padding after its rows, a borrowed frame by its checksum, a copied input against its pristine
// bytes. Each world yields at most one report.
void Standalone_Host::Impl::check_worlds() {
    for (const World_Record& record : worlds) {
        if (record.is_output) {
            int row = record.world.width * record.format.pixel_bytes();
            for (int y = 0; y < record.world.height; ++y) {
                // The padding begins after width times pixel size. A row of 10 pixels of 4 bytes
                // has its first padding byte at offset 40. With a row_padding of 0 the range is
                // empty and nothing can be found.
                const unsigned char* pad = record.memory.data() + std::size_t(y) * record.world.rowbytes + row;
                if (std::any_of(pad, pad + settings.row_padding,
                                [](unsigned char byte) { return byte != padding_byte; })) {
                    report("the plug-in wrote past the end of a row of " + record.what);
                    break;
                }
            }
        } else if (record.source != nullptr) {
            const std::uint64_t now = pixel_checksum(*record.source);
            if (now != record.source_checksum) {
                report("the plug-in wrote into " + record.what + ", which is an input");
                layer_checksums[record.source] = now;  // reported once, not again by every later command
            }
        } else if (!record.pristine.empty() && record.memory != record.pristine) {
            report("the plug-in wrote into " + record.what + ", which is an input");
        }
    }
}

// Closes the command in a fixed order: take over changes, look for what was left open, check the
// worlds, collect the output, then clear the bookkeeping. Reports must be made before they are
// moved into the result. The output is collected even when the plug-in returned an error.
Command_Result Standalone_Host::Impl::end(PF_Err returned) {
    if (!active) throw std::logic_error("end_command without a command");
    Command_Result result;
    result.cmd = cmd;
    result.err = returned;
    result.out_data = out_data;

    // Take over what the plug-in changed in the params array.
    for (std::size_t i = 1; i < param_storage.size() && i < slots.size(); ++i) {
        const PF_ParamDef& def = param_storage[i];
        bool changed = (def.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0;
        // Changed flags are taken over without a mark, a changed value only with
        // PF_ChangeFlag_CHANGED_VALUE. A value written without that mark is dropped with the
        // array.
        if (changed || def.ui_flags != slots[i].current.ui_flags) adopt(static_cast<PF_ParamIndex>(i), def, changed);
    }
    if (cmd == PF_Cmd_PARAMS_SETUP && returned == PF_Err_NONE) {
        if (out_data.num_params != static_cast<A_long>(slots.size()))
            report("num_params is " + std::to_string(out_data.num_params) + " but " + std::to_string(slots.size()) +
                   " slots are registered, the input included");
        int depth = 0;
        for (const Slot& parameter : slots) {
            if (parameter.record.def.param_type == PF_Param_GROUP_START) ++depth;
            // Stops at the first end without a start, with depth at -1, so a later start cannot
            // balance it: an end followed by a start is still reported. A missing end leaves depth
            // above 0.
            if (parameter.record.def.param_type == PF_Param_GROUP_END && --depth < 0) break;
        }
        if (depth != 0) report("the parameter groups do not close as they open");
    }
    // Kept beyond this command, as out_data is reset by the next begin().
    if (cmd == PF_Cmd_GLOBAL_SETUP && returned == PF_Err_NONE) global_setup_answer = out_data;
    // Saved for the smart render, which takes its result rectangle and pre_render_data from here.
    // It also makes this record the one through which the data is disposed of.
    if (cmd == PF_Cmd_SMART_PRE_RENDER) pre_render.output = pre_output;

    // The render has used what the pre-render left for it; the host disposes of it.
    if (cmd == PF_Cmd_SMART_RENDER) dispose_pre_render_data();

    for (const Issued_Record& record : issued) {
        // Records of the params array belong to the host and end with the command, so only the
        // plug-in's own checkouts are missed here.
        if (!record.in_array)
            report("parameter " + std::to_string(record.slot) + " checked out at time " + std::to_string(record.time) +
                   " and not checked in");
    }
    for (const auto& [suite, count] : acquired_suites)
        report("suite \"" + suite.first + "\" version " + std::to_string(suite.second) + " acquired " +
               std::to_string(count) + " time(s) more than released");
    for (auto& [address, handle] : handles) {
        report("handle of " + std::to_string(handle->size) + " bytes not disposed");
        // Moved out so that handles.clear() below does not free a handle the plug-in still holds
        // an address of.
        leaked_handles.push_back(std::move(handle));
    }
    for (const auto& [data, channel] : channels)
        report("a channel of parameter " + std::to_string(channel.slot) + " checked out and not checked in");
    // Must run before the output's memory is swapped back to the caller: the check reads the
    // padding from record.memory, which is empty after the swap.
    check_worlds();

    if (output_world != nullptr && output_target != nullptr) {
        World_Pixels& target = *output_target;
        // Gives the buffer back that make_output_world borrowed. In this branch the pixels are in
        // the caller's target, and result.output is not set.
        target.bytes.swap(output_world->memory);
        const PF_EffectWorld& world = output_world->world;
        if (cmd == PF_Cmd_SMART_RENDER &&
            (world.origin_x != frame_request.left || world.origin_y != frame_request.top ||
             world.width != frame_request.right - frame_request.left ||
             world.height != frame_request.bottom - frame_request.top)) {
            // The smart output covers the result rectangle; place it in the requested frame.
            World_Pixels placed;
            // A separate buffer without row padding, zeroed so that whatever the result rectangle
            // does not cover is transparent black. If the output already has the frame's origin
            // and size, this is skipped and the caller's buffer keeps its padding.
            placed.reshape(target.format, frame_request.right - frame_request.left,
                           frame_request.bottom - frame_request.top,
                           world_rowbytes(target.format, frame_request.right - frame_request.left, 0));
            std::fill(placed.bytes.begin(), placed.bytes.end(), 0);
            const int pixel = target.format.pixel_bytes();
            // The columns are clipped once for all rows, in the world's own coordinates. With a
            // frame of 0..100 and a world of width 50 at origin 10, left is max(0, -10) = 0 and
            // right is min(50, 90) = 50; the copy starts at column 10 of the frame. If nothing
            // overlaps, right does not exceed left and the loop does not run.
            const int left = std::max(0, frame_request.left - world.origin_x);
            const int right = std::min(world.width, frame_request.right - world.origin_x);
            for (int y = 0; y < world.height && right > left; ++y) {
                const int frame_y = y + world.origin_y - frame_request.top;
                if (frame_y < 0 || frame_y >= placed.height) continue;
                std::memcpy(
                    placed.row(frame_y) + static_cast<std::size_t>(left + world.origin_x - frame_request.left) * pixel,
                    target.row(y) + static_cast<std::size_t>(left) * pixel,
                    static_cast<std::size_t>(right - left) * pixel);
            }
            target = std::move(placed);
        }
    } else if (output_world != nullptr) {
        // Without a caller's buffer the result becomes an Image, converted from the world's format
        // while its memory still exists.
        const PF_EffectWorld& world = output_world->world;
        Image image = image_from_world(output_world->memory.data(), world.width, world.height, world.rowbytes,
                                       output_world->format);
        if (cmd == PF_Cmd_SMART_RENDER) {
            // The smart output covers the result rectangle; place it in the requested frame.
            Image frame(frame_request.right - frame_request.left, frame_request.bottom - frame_request.top);
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    int frame_x = x + world.origin_x - frame_request.left,
                        frame_y = y + world.origin_y - frame_request.top;
                    if (frame_x >= 0 && frame_y >= 0 && frame_x < frame.width && frame_y < frame.height)
                        std::copy_n(image.at(x, y), 4, frame.at(frame_x, frame_y));
                }
            image = std::move(frame);
        }
        result.output = std::move(image);
    } else if (cmd == PF_Cmd_SMART_RENDER && output_target != nullptr) {
        // The smart render never asked for its output, so there is no world. The caller's buffer
        // is still brought to the size of the frame and zeroed, so it does not show the pixels of
        // an earlier render.
        output_target->reshape(render_format(), frame_request.right - frame_request.left,
                               frame_request.bottom - frame_request.top,
                               world_rowbytes(render_format(), frame_request.right - frame_request.left, 0));
        std::fill(output_target->bytes.begin(), output_target->bytes.end(), 0);
    } else if (cmd == PF_Cmd_SMART_RENDER) {
        result.output = Image(frame_request.right - frame_request.left, frame_request.bottom - frame_request.top);
    }

    result.reports = std::move(reports);
    result.calls = std::move(calls);
    reports.clear();
    calls.clear();
    issued.clear();
    acquired_suites.clear();
    handles.clear();
    channels.clear();
    smart_pixels.clear();
    // The index goes before the worlds its pointers refer to, as do smart_pixels above. After
    // this, worlds and records the plug-in kept from the command are no longer recognised.
    world_by_data.clear();
    worlds.clear();
    output_world = nullptr;
    param_storage.clear();
    param_pointers.clear();
    // From here report() sorts texts under the time between commands, and begin() accepts a new
    // command.
    active = false;
    set_thread_host(nullptr);
    return result;
}

}  // namespace qm::standalone

// The host's parameters, values, worlds and the bookkeeping of one command.

#include "standalone_host/host_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace qm::standalone {

namespace {

const unsigned char padding_byte = 0xA5;

bool is_interpolated(PF_ParamType type) {
    return type == PF_Param_FLOAT_SLIDER || type == PF_Param_SLIDER || type == PF_Param_ANGLE ||
           type == PF_Param_POINT || type == PF_Param_COLOR || type == PF_Param_FIX_SLIDER;
}

PF_Fixed to_fixed(double v) { return static_cast<PF_Fixed>(std::llround(v * 65536.0)); }

A_u_char to_byte(double v) { return static_cast<A_u_char>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

PF_LRect intersect(const PF_LRect& a, const PF_LRect& b) {
    PF_LRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Text pointers of a record point into the plug-in's memory, which is gone after
// the command; the host keeps its own copies instead.
void clear_text_pointers(PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_POPUP: def.u.pd.u.namesptr = nullptr; break;
        case PF_Param_CHECKBOX: def.u.bd.u.nameptr = nullptr; break;
        case PF_Param_BUTTON: def.u.button_d.u.namesptr = nullptr; break;
        default: break;
    }
}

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

Standalone_Host::Impl::Impl() {
    slots.emplace_back();
    slots[0].record.def.param_type = PF_Param_LAYER;
    slots[0].current = slots[0].record.def;
    progress_info.host = this;
    install_callbacks(*this);
}

void Standalone_Host::Impl::report(const std::string& text) {
    if (active)
        reports.push_back(command_name(cmd) + ": " + text);
    else
        reports_between_commands.push_back("between commands: " + text);
}

std::optional<A_long> Standalone_Host::Impl::fault(const char* callback) const {
    auto found = faults.failing_callbacks.find(callback);
    if (found == faults.failing_callbacks.end()) return std::nullopt;
    return found->second;
}

// ---- Parameters ------------------------------------------------------------

const Slot& Standalone_Host::Impl::slot(const Param_Key& key) const {
    if (key.slot()) {
        int s = *key.slot();
        if (s < 0 || s >= static_cast<int>(slots.size()))
            throw std::invalid_argument("no parameter slot " + std::to_string(s));
        return slots[s];
    }
    for (std::size_t s = 1; s < slots.size(); ++s)
        if (slots[s].record.name == key.name()) return slots[s];
    throw std::invalid_argument("no parameter named \"" + key.name() + "\"");
}

Slot& Standalone_Host::Impl::slot(const Param_Key& key) {
    return const_cast<Slot&>(static_cast<const Impl*>(this)->slot(key));
}

void Standalone_Host::Impl::reset_parameters() {
    slots.resize(1);
    ui_updates.clear();
}

const Layer* Standalone_Host::Impl::layer_at(const Slot& s, A_long time) const {
    if (s.layer_keys.empty()) return s.layer ? &*s.layer : nullptr;
    auto after = s.layer_keys.upper_bound(time);
    if (after == s.layer_keys.begin()) return &after->second;
    return &std::prev(after)->second;
}

namespace {

// An 8-bit colour in the unit range, red, green, blue, alpha.
Param_Value unit_color(const PF_Pixel& pixel) {
    Param_Value v;
    v.v[0] = pixel.red / 255.0;
    v.v[1] = pixel.green / 255.0;
    v.v[2] = pixel.blue / 255.0;
    v.v[3] = pixel.alpha / 255.0;
    return v;
}

}  // namespace

Param_Value Standalone_Host::Impl::default_value(const Slot& s) const {
    const PF_ParamDef& d = s.record.def;
    Param_Value v;
    switch (d.param_type) {
        case PF_Param_FLOAT_SLIDER: v.v[0] = d.u.fs_d.dephault; break;
        case PF_Param_SLIDER: v.v[0] = d.u.sd.dephault; break;
        case PF_Param_ANGLE: v.v[0] = d.u.ad.dephault / 65536.0; break;
        case PF_Param_CHECKBOX: v.v[0] = d.u.bd.dephault != 0; break;
        case PF_Param_POPUP: v.v[0] = d.u.pd.dephault; break;
        case PF_Param_POINT: {
            // The default is a percentage of the input layer's full-resolution size.
            const Layer* input = layer_at(slots[0], settings.current_time);
            double w = input ? input->width() : 0, h = input ? input->height() : 0;
            v.v[0] = d.u.td.x_dephault / 65536.0 / 100.0 * w;
            v.v[1] = d.u.td.y_dephault / 65536.0 / 100.0 * h;
            break;
        }
        case PF_Param_COLOR:
            v = unit_color(d.u.cd.dephault);
            break;
        default: break;
    }
    return v;
}

Param_Value Standalone_Host::Impl::value_at(const Slot& s, A_long time) const {
    if (s.keys.empty()) return s.constant ? *s.constant : default_value(s);
    auto after = s.keys.lower_bound(time);
    if (after != s.keys.end() && after->first == time) return after->second;
    if (after == s.keys.begin()) return after->second;
    if (after == s.keys.end()) return std::prev(after)->second;
    auto before = std::prev(after);
    if (!is_interpolated(s.record.def.param_type)) return before->second;
    double f = double(time - before->first) / double(after->first - before->first);
    Param_Value v;
    for (int i = 0; i < 4; ++i) v.v[i] = before->second.v[i] + (after->second.v[i] - before->second.v[i]) * f;
    return v;
}

void Standalone_Host::Impl::store_value(Slot& s, const Param_Value& value, std::optional<A_long> time) {
    if (time) {
        s.keys[*time] = value;
    } else {
        s.keys.clear();
        s.constant = value;
    }
}

double Standalone_Host::Impl::scale_x() const {
    return 1.0 / downsample_factor(settings.downsample_x);
}

double Standalone_Host::Impl::scale_y() const {
    return 1.0 / downsample_factor(settings.downsample_y);
}

Param_Value Standalone_Host::Impl::value_of_record(const PF_ParamDef& def) const {
    Param_Value v;
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: v.v[0] = def.u.fs_d.value; break;
        case PF_Param_SLIDER: v.v[0] = def.u.sd.value; break;
        case PF_Param_ANGLE: v.v[0] = def.u.ad.value / 65536.0; break;
        case PF_Param_CHECKBOX: v.v[0] = def.u.bd.value != 0; break;
        case PF_Param_POPUP: v.v[0] = def.u.pd.value; break;
        case PF_Param_POINT:
            v.v[0] = def.u.td.x_value / 65536.0 / scale_x();
            v.v[1] = def.u.td.y_value / 65536.0 / scale_y();
            break;
        case PF_Param_COLOR:
            v = unit_color(def.u.cd.value);
            break;
        default: break;
    }
    return v;
}

void Standalone_Host::Impl::write_value(PF_ParamDef& def, const Param_Value& value) const {
    const auto& v = value.v;
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: def.u.fs_d.value = v[0]; break;
        case PF_Param_SLIDER: def.u.sd.value = static_cast<A_long>(std::lround(v[0])); break;
        case PF_Param_ANGLE: def.u.ad.value = to_fixed(v[0]); break;
        case PF_Param_CHECKBOX: def.u.bd.value = v[0] != 0; break;
        case PF_Param_POPUP: def.u.pd.value = static_cast<A_long>(std::lround(v[0])); break;
        case PF_Param_POINT:
            def.u.td.x_value = to_fixed(v[0] * scale_x());
            def.u.td.y_value = to_fixed(v[1] * scale_y());
            break;
        case PF_Param_COLOR: def.u.cd.value = PF_Pixel{to_byte(v[3]), to_byte(v[0]), to_byte(v[1]), to_byte(v[2])}; break;
        default: break;
    }
}

PF_ParamDef Standalone_Host::Impl::fill_record(PF_ParamIndex index, A_long time) const {
    const Slot& s = slots[index];
    PF_ParamDef def = s.current;
    def.uu.change_flags = 0;
    if (def.param_type == PF_Param_LAYER) {
        def.u.ld = PF_LayerDef{};
        def.u.ld.dephault = s.current.u.ld.dephault;
        if (layer_at(s, time) != nullptr) def.u.ld.connected_layer = const_cast<Slot*>(&s);
        return def;
    }
    write_value(def, value_at(s, time));
    switch (def.param_type) {
        case PF_Param_POPUP: def.u.pd.u.namesptr = s.names_text.c_str(); break;
        case PF_Param_CHECKBOX: def.u.bd.u.nameptr = s.record.label.c_str(); break;
        case PF_Param_BUTTON: def.u.button_d.u.namesptr = s.record.label.c_str(); break;
        default: break;
    }
    return def;
}

void Standalone_Host::Impl::adopt(PF_ParamIndex index, const PF_ParamDef& def, bool value_too) {
    Slot& s = slots[index];
    s.current.ui_flags = def.ui_flags;
    if (!value_too || def.param_type == PF_Param_LAYER) return;
    s.current.u = def.u;
    clear_text_pointers(s.current);
    Param_Value v = value_of_record(def);
    if (def.param_type == PF_Param_COLOR) {
        // The colour keeps its full precision unless the plug-in changed its 8-bit value.
        Param_Value now = value_at(s, settings.current_time);
        PF_ParamDef probe = def;
        write_value(probe, now);
        if (std::memcmp(&probe.u.cd.value, &def.u.cd.value, sizeof(PF_Pixel)) == 0) v = now;
    }
    store_value(s, v, s.keys.empty() ? std::nullopt : std::optional<A_long>(settings.current_time));
}

// ---- Worlds ----------------------------------------------------------------

World_Format Standalone_Host::Impl::render_format() const { return World_Format{settings.kind, settings.bits}; }

World_Format Standalone_Host::Impl::checkout_format() const {
    if (settings.layer_bits) return World_Format{settings.kind, *settings.layer_bits};
    // Premiere Pro hands out checked-out layers in 8 bits unless the effect asked
    // for them to follow the render's format.
    if (settings.kind == Host_Kind::Premiere && !follow_render_format) return World_Format{Host_Kind::Premiere, 8};
    return render_format();
}

World_Record& Standalone_Host::Impl::add_world(int width, int height, const World_Format& format, void* data,
                                              std::size_t rowbytes, std::string what) {
    World_Record& w = worlds.emplace_back();
    w.format = format;
    w.what = std::move(what);
    w.world.data = data;
    w.world.rowbytes = static_cast<A_long>(rowbytes);
    w.world.width = width;
    w.world.height = height;
    w.world.extent_hint = PF_LRect{0, 0, width, height};
    w.world.pix_aspect_ratio = PF_RationalScale{1, 1};
    world_by_data[w.world.data] = &w;
    return w;
}

World_Record& Standalone_Host::Impl::make_world(const Image& image, const World_Format& format, std::string what) {
    const std::size_t rowbytes = world_rowbytes(format, image.width, settings.row_padding);
    std::vector<unsigned char> memory = world_bytes(image, format, static_cast<int>(rowbytes), padding_byte);
    World_Record& w = add_world(image.width, image.height, format, memory.data(), rowbytes, std::move(what));
    w.memory = std::move(memory);
    return w;
}

std::uint64_t Standalone_Host::Impl::layer_checksum(const World_Pixels& pixels) {
    auto known = layer_checksums.find(&pixels);
    if (known != layer_checksums.end()) return known->second;
    return layer_checksums[&pixels] = pixel_checksum(pixels);
}

World_Record& Standalone_Host::Impl::make_layer_world(const Layer& layer, const World_Format& format, std::string what) {
    const int fx = downsample_factor(settings.downsample_x), fy = downsample_factor(settings.downsample_y);
    const World_Pixels* pixels = layer.pixels.get();
    World_Record* made = nullptr;
    if (pixels && pixels->format == format && fx == 1 && fy == 1 &&
        pixels->rowbytes == world_rowbytes(format, pixels->width, settings.row_padding) &&
        world_by_data.count(pixels->bytes.data()) == 0) {
        // Handed out in place, as a host hands out a frame it holds; the checksum
        // shows afterwards whether the plug-in wrote into it.
        made = &add_world(pixels->width, pixels->height, format, const_cast<unsigned char*>(pixels->bytes.data()),
                          pixels->rowbytes, std::move(what));
        made->source = pixels;
        made->source_checksum = layer_checksum(*pixels);
    } else {
        made = &make_world(downsample(pixels ? image_from_world(*pixels) : layer.image, fx, fy), format, std::move(what));
        made->pristine = made->memory;
    }
    World_Record& w = *made;
    w.world.origin_x = layer.origin_x;
    w.world.origin_y = layer.origin_y;
    w.world.pix_aspect_ratio = layer.pixel_aspect;
    w.world.connected_layer = &w;
    return w;
}

World_Record& Standalone_Host::Impl::make_output_world(int width, int height, A_long origin_x, A_long origin_y) {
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
        made->memory.swap(target.bytes);
    } else {
        made = &make_world(Image(width, height), render_format(), "the output");
    }
    World_Record& w = *made;
    w.is_output = true;
    w.world.origin_x = origin_x;
    w.world.origin_y = origin_y;
    w.world.pix_aspect_ratio = settings.pixel_aspect_ratio;
    return w;
}

World_Record* Standalone_Host::Impl::find_world(const PF_EffectWorld* world) {
    if (world == nullptr) return nullptr;
    auto found = world_by_data.find(world->data);
    return found == world_by_data.end() ? nullptr : found->second;
}

PF_LRect Standalone_Host::Impl::frame_rect() const {
    const Layer* input = layer_at(slots[0], settings.current_time);
    if (input == nullptr) return PF_LRect{};
    int fx = downsample_factor(settings.downsample_x), fy = downsample_factor(settings.downsample_y);
    return PF_LRect{0, 0, (input->width() + fx - 1) / fx, (input->height() + fy - 1) / fy};
}

std::size_t Standalone_Host::Impl::text_capacity(const char* destination) const {
    if (active && destination == out_data.return_msg) return sizeof(out_data.return_msg);
    return 0;
}

// ---- Callbacks ---------------------------------------------------------------

PF_Err Standalone_Host::Impl::checkout_param(PF_ParamIndex index, A_long time, A_u_long time_scale, PF_ParamDef* param) {
    if (param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (index < 0 || index >= static_cast<PF_ParamIndex>(slots.size())) return PF_Err_INVALID_INDEX;
    if (time_scale != settings.time_scale)
        report("checkout_param with time scale " + std::to_string(time_scale) + " instead of the command's " +
               std::to_string(settings.time_scale));
    *param = fill_record(index, time);
    if (param->param_type == PF_Param_LAYER) {
        if (const Layer* layer = layer_at(slots[index], time))
            param->u.ld = make_layer_world(*layer, checkout_format(), "parameter " + std::to_string(index)).world;
        param->u.ld.dephault = slots[index].current.u.ld.dephault;
    }
    param->host_ref = reinterpret_cast<void*>(next_ref++);
    issued[param->host_ref] = Issued_Record{index, time, false};
    return PF_Err_NONE;
}

PF_Err Standalone_Host::Impl::checkin_param(PF_ParamDef* param) {
    if (param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto found = issued.find(param->host_ref);
    if (found == issued.end() || found->second.in_array) {
        report("checkin_param of a record that is not checked out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    issued.erase(found);
    return PF_Err_NONE;
}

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

    Slot s;
    s.record.slot = slot_number;
    s.record.def = *def;
    s.record.def.host_ref = nullptr;
    const char* end = static_cast<const char*>(std::memchr(def->name, '\0', sizeof(def->name)));
    if (end == nullptr) {
        report(where + ": its name fills the host's field of " + std::to_string(PF_MAX_EFFECT_PARAM_NAME_LEN) +
               " characters without an end");
        s.record.def.name[PF_MAX_EFFECT_PARAM_NAME_LEN] = '\0';
    }
    s.record.name = s.record.def.name;
    for (std::size_t i = 1; i < slots.size(); ++i) {
        if (def->uu.id != 0 && slots[i].record.def.uu.id == def->uu.id)
            report(where + " (\"" + s.record.name + "\") uses the persistent id " + std::to_string(def->uu.id) +
                   " of parameter " + std::to_string(i) + " (\"" + slots[i].record.name + "\")");
    }
    switch (def->param_type) {
        case PF_Param_POPUP: {
            if (def->u.pd.u.namesptr == nullptr) {
                report(where + ": a popup without entries");
                return PF_Err_BAD_CALLBACK_PARAM;
            }
            s.names_text = def->u.pd.u.namesptr;
            std::stringstream entries(s.names_text);
            for (std::string entry; std::getline(entries, entry, '|');) s.record.choices.push_back(entry);
            if (!s.names_text.empty() && s.names_text.back() == '|') s.record.choices.emplace_back();
            if (static_cast<int>(s.record.choices.size()) != def->u.pd.num_choices)
                report(where + ": num_choices is " + std::to_string(def->u.pd.num_choices) + " but the text has " +
                       std::to_string(s.record.choices.size()) + " entries");
            if (def->u.pd.dephault < 1 || def->u.pd.dephault > def->u.pd.num_choices)
                report(where + ": popup default " + std::to_string(def->u.pd.dephault) + " is not among its choices");
            break;
        }
        case PF_Param_CHECKBOX:
            if (def->u.bd.u.nameptr) s.record.label = def->u.bd.u.nameptr;
            break;
        case PF_Param_BUTTON:
            if (def->u.button_d.u.namesptr) s.record.label = def->u.button_d.u.namesptr;
            break;
        default: break;
    }
    clear_text_pointers(s.record.def);
    s.current = s.record.def;
    s.current.uu.change_flags = 0;
    slots.push_back(std::move(s));
    return PF_Err_NONE;
}

PF_Err Standalone_Host::Impl::checkout_layer(PF_ParamIndex index, A_long id, const PF_RenderRequest* request,
                                             A_long time, PF_CheckoutResult* result) {
    if (cmd != PF_Cmd_SMART_PRE_RENDER) {
        report("checkout_layer outside of PF_Cmd_SMART_PRE_RENDER");
        return PF_Err_INVALID_CALLBACK;
    }
    if (request == nullptr || result == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (index < 0 || index >= static_cast<PF_ParamIndex>(slots.size())) return PF_Err_INVALID_INDEX;
    if (slots[index].record.def.param_type != PF_Param_LAYER) return PF_Err_BAD_CALLBACK_PARAM;
    Layer_Checkout c;
    c.index = index;
    c.checkout_id = id;
    c.request = *request;
    c.time = time;
    *result = PF_CheckoutResult{};
    if (const Layer* layer = layer_at(slots[index], time)) {
        int fx = downsample_factor(settings.downsample_x), fy = downsample_factor(settings.downsample_y);
        result->max_result_rect = PF_LRect{0, 0, (layer->width() + fx - 1) / fx, (layer->height() + fy - 1) / fy};
        result->result_rect = intersect(request->rect, result->max_result_rect);
        result->par = layer->pixel_aspect;
        result->ref_width = layer->width();
        result->ref_height = layer->height();
        c.connected = true;
    }
    c.result = *result;
    pre_render.checkouts.push_back(c);
    return PF_Err_NONE;
}

PF_Err Standalone_Host::Impl::checkout_layer_pixels(A_long id, PF_EffectWorld** pixels) {
    if (cmd != PF_Cmd_SMART_RENDER) {
        report("checkout_layer_pixels outside of PF_Cmd_SMART_RENDER");
        return PF_Err_INVALID_CALLBACK;
    }
    if (pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto known = std::find_if(pre_render.checkouts.rbegin(), pre_render.checkouts.rend(),
                              [&](const Layer_Checkout& c) { return c.checkout_id == id; });
    if (known == pre_render.checkouts.rend()) {
        report("checkout_layer_pixels of checkout id " + std::to_string(id) + ", which the pre-render did not check out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *pixels = nullptr;
    if (!known->connected) return PF_Err_NONE;
    auto held = smart_pixels.find(id);
    if (held == smart_pixels.end()) {
        const Layer* layer = layer_at(slots[known->index], known->time);
        if (layer == nullptr) return PF_Err_NONE;
        World_Record& w = make_layer_world(*layer, render_format(), "parameter " + std::to_string(known->index));
        held = smart_pixels.emplace(id, &w).first;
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
        PF_LRect r = intersect(pre_render.output.result_rect, frame_request);
        output_world = &make_output_world(r.right - r.left, r.bottom - r.top, r.left, r.top);
    }
    *output = &output_world->world;
    return PF_Err_NONE;
}

PF_Err Standalone_Host::Impl::update_param_ui(PF_ParamIndex index, const PF_ParamDef* def) {
    if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (index < 1 || index >= static_cast<PF_ParamIndex>(slots.size())) return PF_Err_INVALID_INDEX;
    if (def->param_type != slots[index].record.def.param_type) {
        report("PF_UpdateParamUI of parameter " + std::to_string(index) + " with a record of another type");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    PF_ParamDef copy = *def;
    clear_text_pointers(copy);
    if (copy.param_type == PF_Param_LAYER) copy.u.ld = PF_LayerDef{};
    ui_updates.emplace_back(index, copy);
    adopt(index, *def, true);
    return PF_Err_NONE;
}

PF_Err Standalone_Host::Impl::float_color(const PF_ParamDef* def, PF_PixelFloat* color) {
    if (def == nullptr || color == nullptr || def->param_type != PF_Param_COLOR) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_Pixel& p = def->u.cd.value;
    *color = PF_PixelFloat{p.alpha / 255.0f, p.red / 255.0f, p.green / 255.0f, p.blue / 255.0f};
    auto found = issued.find(def->host_ref);
    if (found == issued.end()) return PF_Err_NONE;
    // The record's colour at full precision, unless the plug-in changed its 8-bit value.
    Param_Value v = value_at(slots[found->second.slot], found->second.time);
    PF_ParamDef probe = *def;
    write_value(probe, v);
    if (std::memcmp(&probe.u.cd.value, &p, sizeof(PF_Pixel)) != 0) return PF_Err_NONE;
    color->red = static_cast<float>(v.v[0]);
    color->green = static_cast<float>(v.v[1]);
    color->blue = static_cast<float>(v.v[2]);
    return PF_Err_NONE;
}

// ---- Commands ----------------------------------------------------------------

Command Standalone_Host::Impl::begin(PF_Cmd new_cmd, const Command_Options& options) {
    if (active) throw std::logic_error("begin_command while " + command_name(cmd) + " has not ended");
    pixel_format_code(settings.kind, settings.bits);  // throws for a depth no host has
    if (settings.layer_bits) pixel_format_code(settings.kind, *settings.layer_bits);
    int fx = downsample_factor(settings.downsample_x), fy = downsample_factor(settings.downsample_y);
    bool renders = new_cmd == PF_Cmd_RENDER || new_cmd == PF_Cmd_SMART_PRE_RENDER || new_cmd == PF_Cmd_SMART_RENDER;
    const Layer* input = layer_at(slots[0], settings.current_time);
    if (renders && input == nullptr) throw std::logic_error(command_name(new_cmd) + " needs an input layer (set_input)");

    active = true;
    cmd = new_cmd;
    thread = std::this_thread::get_id();
    reports = std::move(reports_between_commands);
    reports_between_commands.clear();
    calls.clear();
    progress_count = 0;
    if (cmd == PF_Cmd_PARAMS_SETUP) reset_parameters();
    if (cmd == PF_Cmd_SMART_PRE_RENDER) pre_render = Pre_Render_Record{};

    PF_InteractCallbacks inter = in_data.inter;
    in_data = PF_InData{};
    in_data.inter = inter;
    in_data.utils = &utils;
    in_data.effect_ref = &progress_info;
    in_data.version = settings.api_version;
    in_data.appl_id = settings.appl_id != 0 ? settings.appl_id
                      : settings.kind == Host_Kind::After_Effects ? A_long(PF_APPL_ID_AFTER_EFFECTS)
                                                                   : A_long(PF_APPL_ID_PREMIERE);
    in_data.num_params = static_cast<A_long>(slots.size());
    in_data.current_time = settings.current_time;
    in_data.time_step = settings.time_step;
    in_data.local_time_step = settings.local_time_step;
    in_data.total_time = settings.total_time;
    in_data.time_scale = settings.time_scale;
    in_data.width = input ? input->width() : 0;
    in_data.height = input ? input->height() : 0;
    frame_request = frame_rect();
    in_data.extent_hint = frame_request;
    in_data.downsample_x = PF_RationalScale{1, static_cast<A_u_long>(fx)};
    in_data.downsample_y = PF_RationalScale{1, static_cast<A_u_long>(fy)};
    in_data.pixel_aspect_ratio = settings.pixel_aspect_ratio;
    in_data.pica_basicP = &basic;
    out_data = PF_OutData{};
    out_data.num_params = in_data.num_params;

    Command c;
    c.cmd = cmd;
    c.in_data = &in_data;
    c.out_data = &out_data;
    param_storage.clear();
    param_pointers.clear();
    if (carries_params(cmd)) {
        param_storage.resize(slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            PF_ParamDef& def = param_storage[i];
            def = fill_record(static_cast<PF_ParamIndex>(i), settings.current_time);
            if (i == 0 && input != nullptr) def.u.ld = make_layer_world(*input, render_format(), "the input").world;
            def.host_ref = reinterpret_cast<void*>(next_ref++);
            issued[def.host_ref] = Issued_Record{static_cast<PF_ParamIndex>(i), settings.current_time, true};
        }
        for (auto& def : param_storage) param_pointers.push_back(&def);
        c.params = param_pointers.data();
    }
    if (cmd == PF_Cmd_RENDER) {
        output_world = &make_output_world(frame_request.right, frame_request.bottom, 0, 0);
        c.output = &output_world->world;
    }
    if (!options.null_extra) {
        if (cmd == PF_Cmd_USER_CHANGED_PARAM) {
            changed_extra.param_index = options.changed_param;
            c.extra = &changed_extra;
        } else if (cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER) {
            PF_RenderRequest request{};
            request.rect = settings.output_request ? *settings.output_request : frame_request;
            request.channel_mask = 0xF;
            frame_request = request.rect;
            auto bits = static_cast<A_short>(settings.bits);
            if (cmd == PF_Cmd_SMART_PRE_RENDER) {
                pre_input = PF_PreRenderInput{request, bits};
                pre_output = PF_PreRenderOutput{};
                pre_extra = PF_PreRenderExtra{&pre_input, &pre_output, &pre_callbacks};
                c.extra = &pre_extra;
            } else {
                smart_input = PF_SmartRenderInput{request, bits};
                smart_extra = PF_SmartRenderExtra{&smart_input, &smart_callbacks};
                c.extra = &smart_extra;
            }
        }
    }
    set_thread_host(this);
    return c;
}

void Standalone_Host::Impl::check_worlds() {
    for (const World_Record& w : worlds) {
        if (w.is_output) {
            int row = w.world.width * w.format.pixel_bytes();
            for (int y = 0; y < w.world.height; ++y) {
                const unsigned char* pad = w.memory.data() + std::size_t(y) * w.world.rowbytes + row;
                if (std::any_of(pad, pad + settings.row_padding, [](unsigned char b) { return b != padding_byte; })) {
                    report("the plug-in wrote past the end of a row of " + w.what);
                    break;
                }
            }
        } else if (w.source != nullptr) {
            const std::uint64_t now = pixel_checksum(*w.source);
            if (now != w.source_checksum) {
                report("the plug-in wrote into " + w.what + ", which is an input");
                layer_checksums[w.source] = now;  // reported once, not again by every later command
            }
        } else if (!w.pristine.empty() && w.memory != w.pristine) {
            report("the plug-in wrote into " + w.what + ", which is an input");
        }
    }
}

Command_Result Standalone_Host::Impl::end(PF_Err returned) {
    if (!active) throw std::logic_error("end_command without a command");
    Command_Result r;
    r.cmd = cmd;
    r.err = returned;
    r.out_data = out_data;

    // Take over what the plug-in changed in the params array.
    for (std::size_t i = 1; i < param_storage.size() && i < slots.size(); ++i) {
        const PF_ParamDef& def = param_storage[i];
        bool changed = (def.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0;
        if (changed || def.ui_flags != slots[i].current.ui_flags) adopt(static_cast<PF_ParamIndex>(i), def, changed);
    }
    if (cmd == PF_Cmd_PARAMS_SETUP && returned == PF_Err_NONE) {
        if (out_data.num_params != static_cast<A_long>(slots.size()))
            report("num_params is " + std::to_string(out_data.num_params) + " but " + std::to_string(slots.size()) +
                   " slots are registered, the input included");
        int depth = 0;
        for (const Slot& s : slots) {
            if (s.record.def.param_type == PF_Param_GROUP_START) ++depth;
            if (s.record.def.param_type == PF_Param_GROUP_END && --depth < 0) break;
        }
        if (depth != 0) report("the parameter groups do not close as they open");
    }
    if (cmd == PF_Cmd_GLOBAL_SETUP && returned == PF_Err_NONE) global_setup_answer = out_data;
    if (cmd == PF_Cmd_SMART_PRE_RENDER) pre_render.output = pre_output;

    for (const auto& [ref, record] : issued) {
        if (!record.in_array)
            report("parameter " + std::to_string(record.slot) + " checked out at time " + std::to_string(record.time) +
                   " and not checked in");
    }
    for (const auto& [suite, count] : acquired_suites)
        report("suite \"" + suite.first + "\" version " + std::to_string(suite.second) + " acquired " +
               std::to_string(count) + " time(s) more than released");
    for (auto& [p, handle] : handles) {
        report("handle of " + std::to_string(handle->size) + " bytes not disposed");
        leaked_handles.push_back(std::move(handle));
    }
    for (const auto& [data, channel] : channels)
        report("a channel of parameter " + std::to_string(channel.slot) + " checked out and not checked in");
    check_worlds();

    if (output_world != nullptr && output_target != nullptr) {
        World_Pixels& target = *output_target;
        target.bytes.swap(output_world->memory);
        const PF_EffectWorld& w = output_world->world;
        if (cmd == PF_Cmd_SMART_RENDER && (w.origin_x != frame_request.left || w.origin_y != frame_request.top ||
                                           w.width != frame_request.right - frame_request.left ||
                                           w.height != frame_request.bottom - frame_request.top)) {
            // The smart output covers the result rectangle; place it in the requested frame.
            World_Pixels placed;
            placed.reshape(target.format, frame_request.right - frame_request.left,
                           frame_request.bottom - frame_request.top,
                           world_rowbytes(target.format, frame_request.right - frame_request.left, 0));
            std::fill(placed.bytes.begin(), placed.bytes.end(), 0);
            const int pixel = target.format.pixel_bytes();
            const int left = std::max(0, frame_request.left - w.origin_x);
            const int right = std::min(w.width, frame_request.right - w.origin_x);
            for (int y = 0; y < w.height && right > left; ++y) {
                const int frame_y = y + w.origin_y - frame_request.top;
                if (frame_y < 0 || frame_y >= placed.height) continue;
                std::memcpy(placed.row(frame_y) + static_cast<std::size_t>(left + w.origin_x - frame_request.left) * pixel,
                            target.row(y) + static_cast<std::size_t>(left) * pixel,
                            static_cast<std::size_t>(right - left) * pixel);
            }
            target = std::move(placed);
        }
    } else if (output_world != nullptr) {
        const PF_EffectWorld& w = output_world->world;
        Image image = image_from_world(output_world->memory.data(), w.width, w.height, w.rowbytes, output_world->format);
        if (cmd == PF_Cmd_SMART_RENDER) {
            // The smart output covers the result rectangle; place it in the requested frame.
            Image frame(frame_request.right - frame_request.left, frame_request.bottom - frame_request.top);
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    int fx = x + w.origin_x - frame_request.left, fy = y + w.origin_y - frame_request.top;
                    if (fx >= 0 && fy >= 0 && fx < frame.width && fy < frame.height)
                        std::copy_n(image.at(x, y), 4, frame.at(fx, fy));
                }
            image = std::move(frame);
        }
        r.output = std::move(image);
    } else if (cmd == PF_Cmd_SMART_RENDER && output_target != nullptr) {
        output_target->reshape(render_format(), frame_request.right - frame_request.left,
                               frame_request.bottom - frame_request.top,
                               world_rowbytes(render_format(), frame_request.right - frame_request.left, 0));
        std::fill(output_target->bytes.begin(), output_target->bytes.end(), 0);
    } else if (cmd == PF_Cmd_SMART_RENDER) {
        r.output = Image(frame_request.right - frame_request.left, frame_request.bottom - frame_request.top);
    }

    r.reports = std::move(reports);
    r.calls = std::move(calls);
    reports.clear();
    calls.clear();
    issued.clear();
    acquired_suites.clear();
    handles.clear();
    channels.clear();
    smart_pixels.clear();
    world_by_data.clear();
    worlds.clear();
    output_world = nullptr;
    param_storage.clear();
    param_pointers.clear();
    active = false;
    set_thread_host(nullptr);
    return r;
}

}  // namespace qm::standalone

#include "trevik/graphs/axis_data.h"

#include <algorithm>
#include <cstring>

#include "platform/archive.h"
#include "trevik/pages/record_checks.h"

namespace trevik {

bool IsVerticalOrientation(int o) { return o == kLeft || o == kRight || o == kVertical; }
bool IsHorizontalOrientation(int o) { return o == kBottom || o == kTop || o == kHorizontal; }

int EffectiveMajorCount(int count) { return std::clamp(count, 0, 10000); }
int EffectiveMinorCount(int count) { return std::clamp(count, 0, 1000); }

std::string LabelFont::face_name() const {
    const auto end = std::find(face.begin(), face.end(), '\0');
    return std::string(face.begin(), end);
}

void LabelFont::set_face_name(const std::string& name) {
    face.fill('\0');
    std::memcpy(face.data(), name.data(), std::min<std::size_t>(name.size(), face.size() - 1));
}

AxisData::AxisData(int role_code, int kind_code) : role(role_code), kind(kind_code) {
    if (kind == kCartesianAxis) {
        if (role == kRoleFunctionAxis) {
            orientation = kLeft;
            end = {0.0, 100.0};
        } else {
            orientation = kBottom;
            end = {100.0, 0.0};
        }
    } else if (kind == kPolarAxis) {
        period = 60.0;
        start_angle = 90.0;
        major_count = 12;
        orientation = 1;
    } else {
        orientation = 1;
    }
}

namespace {

void store_point(platform::Archive& archive, const DPoint& p) { archive << p.x << p.y; }
DPoint read_point(platform::Archive& archive) {
    DPoint p;
    p.x = archive.read_double();
    p.y = archive.read_double();
    return p;
}

}  // namespace

void AxisData::Store(platform::Archive& archive) const {
    archive << role << kind << orientation;
    StoreRect(archive, extent);
    archive << name << pos_units << line_style << line_width << line_color << period << start_angle << from << to
            << major_length << minor_percent << major_count << minor_count << major_out << major_in << minor_out
            << minor_in << step << first_tick << last_tick << scale_type << reserved << major_grid << minor_grid
            << major_grid_width << minor_grid_width << major_grid_style << minor_grid_style << major_grid_color
            << minor_grid_color << label_size << label_offset << label_angle << labels_out << labels_in
            << label_angle_relative << label_color;
    const LabelFont& f = label_font;
    archive << f.height << f.width << f.escapement << f.orientation << f.weight;
    const std::uint8_t bytes[8] = {f.italic,        f.underline,      f.strike_out, f.char_set,
                                   f.out_precision, f.clip_precision, f.quality,    f.pitch_and_family};
    archive.write_bytes(bytes);
    archive.write_bytes({reinterpret_cast<const std::uint8_t*>(f.face.data()), f.face.size()});
    archive << font_name << label_extent;
    switch (kind) {
        case kCartesianAxis:
            store_point(archive, start);
            store_point(archive, end);
            StorePoint(archive, p0);
            StorePoint(archive, p1);
            break;
        case kPolarAxis:
            store_point(archive, center);
            archive << radius << direction << radius_units;
            StorePoint(archive, center_units);
            break;
        default:
            archive << angle;
            StorePoint(archive, p0);
            StorePoint(archive, p1);
            break;
    }
}

void AxisData::Load(platform::Archive& archive, const std::string& what) {
    role = ReadCode(archive, what, "axis role", {1, 2, 3});
    kind = ReadCode(archive, what, "axis kind", {1, 2, 3});
    orientation = archive.read_int32();
    extent = ReadRect(archive);
    name = archive.read_string();
    pos_units = archive.read_int32();
    line_style = archive.read_int32();
    line_width = archive.read_double();
    line_color = archive.read_uint32();
    period = archive.read_double();
    start_angle = archive.read_double();
    from = archive.read_double();
    to = archive.read_double();
    major_length = archive.read_double();
    minor_percent = archive.read_int32();
    major_count = archive.read_int32();
    minor_count = archive.read_int32();
    major_out = archive.read_int32();
    major_in = archive.read_int32();
    minor_out = archive.read_int32();
    minor_in = archive.read_int32();
    step = archive.read_double();
    first_tick = archive.read_double();
    last_tick = archive.read_double();
    scale_type = archive.read_int32();
    reserved = archive.read_int32();
    major_grid = archive.read_int32();
    minor_grid = archive.read_int32();
    major_grid_width = archive.read_double();
    minor_grid_width = archive.read_double();
    major_grid_style = archive.read_int32();
    minor_grid_style = archive.read_int32();
    major_grid_color = archive.read_uint32();
    minor_grid_color = archive.read_uint32();
    label_size = archive.read_double();
    label_offset = archive.read_double();
    label_angle = archive.read_double();
    labels_out = archive.read_int32();
    labels_in = archive.read_int32();
    label_angle_relative = archive.read_int32();
    label_color = archive.read_uint32();
    LabelFont& f = label_font;
    f.height = archive.read_int32();
    f.width = archive.read_int32();
    f.escapement = archive.read_int32();
    f.orientation = archive.read_int32();
    f.weight = archive.read_int32();
    std::uint8_t bytes[8];
    archive.read_bytes(bytes);
    f.italic = bytes[0];
    f.underline = bytes[1];
    f.strike_out = bytes[2];
    f.char_set = bytes[3];
    f.out_precision = bytes[4];
    f.clip_precision = bytes[5];
    f.quality = bytes[6];
    f.pitch_and_family = bytes[7];
    std::array<char, 32> face{};
    archive.read_bytes({reinterpret_cast<std::uint8_t*>(face.data()), face.size()});
    f.face = face;
    f.set_face_name(f.face_name());
    font_name = archive.read_string();
    label_extent = archive.read_int32();
    switch (kind) {
        case kCartesianAxis:
            start = read_point(archive);
            end = read_point(archive);
            p0 = ReadPoint(archive);
            p1 = ReadPoint(archive);
            break;
        case kPolarAxis:
            center = read_point(archive);
            radius = archive.read_double();
            direction = archive.read_int32();
            radius_units = archive.read_int32();
            center_units = ReadPoint(archive);
            break;
        default:
            angle = archive.read_double();
            p0 = ReadPoint(archive);
            p1 = ReadPoint(archive);
            break;
    }
}

void ShareScale(const AxisData& from, AxisData& to) {
    if (from.kind != to.kind) return;
    to.orientation = from.orientation;
    to.pos_units = from.pos_units;
    to.period = from.period;
    to.start_angle = from.start_angle;
    to.from = from.from;
    to.to = from.to;
    to.major_count = from.major_count;
    to.minor_count = from.minor_count;
    to.step = from.step;
    to.first_tick = from.first_tick;
    to.last_tick = from.last_tick;
    to.scale_type = from.scale_type;
    to.start = from.start;
    to.end = from.end;
    to.center = from.center;
    to.radius = from.radius;
    to.direction = from.direction;
    to.angle = from.angle;
}

bool SameScale(const AxisData& a, const AxisData& b) {
    return a.kind == b.kind && a.orientation == b.orientation && a.from == b.from && a.to == b.to &&
           a.period == b.period && a.start == b.start && a.end == b.end && a.center == b.center &&
           a.radius == b.radius && a.angle == b.angle;
}

}  // namespace trevik

/*
 * Turns PostgreSQL binary-format values into display text: integers, floats, numeric, text, json
 * and jsonb, dates, times, timestamps, uuids, and one-dimensional arrays of these. pg_value_kind
 * maps a type OID to a kind, and pg_value_width gives the fixed wire size that kind must have (0
 * when the size varies). The append_* and decode_* functions write each value into a caller's
 * string. decode_pg_array reads the array header, renders each element through render_element into
 * a scratch string, and joins the elements with ", " under PG_ARRAY_OUTPUT_LIMIT. Malformed bytes
 * yield a fail() message, while arrays it will not show (several dimensions, too many elements,
 * unsupported element kinds) become a note in angle brackets and still succeed.
 */
#include "engines/pg_decode.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "engines/pg_types.h"
#include "core/results.h"

namespace db_client {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

template <class Int>
void append_int(Int value, std::string& out) {
  char buf[24];
  // 24 bytes hold any 64-bit value with its sign, since the longest takes 20 characters.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<size_t>(res.ptr - buf));
}

// Appends `value` with at least `width` digits, zero-padded.
void append_padded(int64_t value, int width, std::string& out) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  // Zeros go ahead of everything, so callers pass only non-negative values; the year's minus sign
  // is written separately. For example, 7 at width 4 gives 0007, and 12345 stays 12345.
  for (auto len = res.ptr - buf; len < width; ++len) out.push_back('0');
  out.append(buf, static_cast<size_t>(res.ptr - buf));
}

// Proleptic Gregorian date from days since 1970-01-01 (H. Hinnant's algorithm).
struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};
CivilDate civil_from_days(int64_t z) {
  z += 719468;
  // Subtracting before the division makes a negative z round down rather than toward zero, so days
  // before the algorithm's base still fall into the correct era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // A month below March belongs to the next year, because mp counts months from March (mp 0 gives
  // m 3).
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr int64_t kDaysFrom1970To2000 = 10957;
constexpr int64_t kMicrosPerDay = 86'400'000'000;

void append_civil_date(int64_t days_since_2000, std::string& out) {
  // The wire counts days from 2000-01-01, and civil_from_days counts from 1970, so day 0 becomes
  // 10957 and renders as 2000-01-01.
  const CivilDate date = civil_from_days(days_since_2000 + kDaysFrom1970To2000);
  // Years before year 1 are written as a minus sign and four digits, so year -44 becomes -0044.
  if (date.year < 0) out.push_back('-');
  append_padded(date.year < 0 ? -date.year : date.year, 4, out);
  out.push_back('-');
  append_padded(date.month, 2, out);
  out.push_back('-');
  append_padded(date.day, 2, out);
}

// hh:mm:ss, then the fraction only when non-zero: 3 digits for whole
// milliseconds, otherwise 6 (microseconds are the wire's resolution).
void append_time_of_day(int64_t micros, std::string& out) {
  // Example: 3723001500 µs gives seconds 3723 and fraction 1500, which renders as 01:02:03.001500;
  // a fraction of 2000 µs would render as .002.
  const int64_t seconds = micros / 1'000'000;
  const int64_t fraction = micros % 1'000'000;
  append_padded(seconds / 3600, 2, out);
  out.push_back(':');
  append_padded(seconds / 60 % 60, 2, out);
  out.push_back(':');
  append_padded(seconds % 60, 2, out);
  if (fraction == 0) return;
  out.push_back('.');
  if (fraction % 1000 == 0)
    append_padded(fraction / 1000, 3, out);
  else
    append_padded(fraction, 6, out);
}

// Splits a timestamp into whole days and the microseconds into that day.
void append_date_time(int64_t micros, char separator, std::string& out) {
  int64_t days = micros / kMicrosPerDay;
  int64_t rest = micros % kMicrosPerDay;
  // The % operator takes the dividend's sign, so a timestamp before 2000 moves back one day. For
  // example, -1 µs gives days -1 and rest 86399999999, which is 1999-12-31 23:59:59.999999.
  if (rest < 0) {
    rest += kMicrosPerDay;
    --days;
  }
  append_civil_date(days, out);
  out.push_back(separator);
  append_time_of_day(rest, out);
}

bool append_infinity(int64_t value, int64_t pos_inf, int64_t neg_inf, std::string& out) {
  // The caller passes the sentinels for its own width, because dates and timestamps mark infinity
  // with different extremes.
  if (value == pos_inf) {
    out += "infinity";
    return true;
  }
  if (value == neg_inf) {
    out += "-infinity";
    return true;
  }
  return false;
}

constexpr int64_t kTimestampInf = std::numeric_limits<int64_t>::max();
constexpr int64_t kTimestampNegInf = std::numeric_limits<int64_t>::min();

// Writes a parsed JSON document back out without white space. Numbers keep
// the spelling they arrived with, so jsonb's exact decimals survive.
class CompactJsonWriter : public nlohmann::json::json_sax_t {
 public:
  // `out` is appended to in place; the caller must keep it alive while the writer is in use.
  explicit CompactJsonWriter(std::string& out) : m_out(out) {}

  bool null() override { return scalar("null"); }
  bool boolean(bool val) override { return scalar(val ? "true" : "false"); }
  // Integers are rewritten from their parsed value, so 1e2 spelled as an integer is not possible
  // here and every integer prints as plain digits.
  bool number_integer(number_integer_t val) override {
    separate();
    append_int(val, m_out);
    return true;
  }
  bool number_unsigned(number_unsigned_t val) override {
    separate();
    append_int(val, m_out);
    return true;
  }
  // Floats keep the text they arrived with, for example 0.10 stays 0.10 instead of being
  // re-formatted from a double.
  bool number_float(number_float_t, const string_t& spelling) override { return scalar(spelling); }
  bool string(string_t& val) override {
    separate();
    append_json_string(val, m_out);
    return true;
  }
  // Returning false makes sax_parse stop and return false, which append_pg_json turns into an
  // error with the output rolled back.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open('{'); }
  bool key(string_t& val) override {
    separate();
    append_json_string(val, m_out);
    m_out.push_back(':');
    m_after_key = true;
    return true;
  }
  bool end_object() override { return close('}'); }
  bool start_array(std::size_t) override { return open('['); }
  bool end_array() override { return close(']'); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Writes the comma owed before a member or element.
  void separate() {
    // A value right after a key needs no comma. Example: {"a":[1,2]} opens with flag true, so "a"
    // gets no comma; the array after the key gets none; 1 clears the array's flag, so 2 is
    // preceded by a comma.
    if (m_after_key) {
      m_after_key = false;
      return;
    }
    // With no open container, the value is the whole document and nothing precedes it.
    if (m_first.empty()) return;
    if (!m_first.back()) m_out.push_back(',');
    m_first.back() = false;
  }
  bool scalar(std::string_view text) {
    separate();
    m_out += text;
    return true;
  }
  bool open(char mark) {
    separate();
    m_out.push_back(mark);
    m_first.push_back(true);
    return true;
  }
  bool close(char mark) {
    // No separator here: the container's parent flag was already cleared when the container was
    // opened.
    m_out.push_back(mark);
    m_first.pop_back();
    return true;
  }

  std::string& m_out;
  // One entry per open container, pushed by open() and popped by close().
  std::vector<bool> m_first;  // per open container: nothing written into it yet
  bool m_after_key = false;
};

// Fixed-width element of the wrong length: the message names the type.
std::string element_length_error(PgValueKind kind) {
  switch (kind) {
    case PgValueKind::Bool:
      return "invalid PostgreSQL bool array element";
    case PgValueKind::Int2:
      return "invalid int2 array element length";
    case PgValueKind::Int4:
      return "invalid int4 array element length";
    case PgValueKind::Int8:
      return "invalid int8 array element length";
    case PgValueKind::Float4:
      return "invalid float4 array element length";
    case PgValueKind::Float8:
      return "invalid float8 array element length";
    case PgValueKind::Date:
      return "invalid date array element length";
    case PgValueKind::Time:
      return "invalid time array element length";
    case PgValueKind::Timestamp:
      return "invalid timestamp array element length";
    case PgValueKind::Timestamptz:
      return "invalid timestamptz array element length";
    case PgValueKind::Uuid:
      return "invalid uuid array element length";
    default:
      return "invalid PostgreSQL array element length";
  }
}

// Bytea and unrecognised types have no rendering here, so decode_pg_array shows a note instead of
// the array.
bool renders_in_arrays(PgValueKind kind) {
  return kind != PgValueKind::Bytea && kind != PgValueKind::Other;
}

// Renders one non-NULL element into `out` (which the caller has cleared).
Result<void> render_element(PgValueKind kind, std::string_view bytes, std::string& out) {
  // A width of 0 marks variable-length kinds, which skip this check; every fixed-width read below
  // relies on it having passed.
  if (size_t width = pg_value_width(kind); width != 0 && bytes.size() != width)
    return fail(element_length_error(kind));
  const char* p = bytes.data();
  // Dates, times and uuids are wrapped in double quotes, as JSON strings, while numbers and
  // booleans stay bare.
  auto quoted = [&out](auto&& append_plain) {
    out.push_back('"');
    append_plain();
    out.push_back('"');
  };
  switch (kind) {
    case PgValueKind::Bool:
      if (bytes[0] != 0 && bytes[0] != 1) return fail(element_length_error(kind));
      out += bytes[0] ? "true" : "false";
      return {};
    case PgValueKind::Int2:
      append_int(static_cast<int16_t>(pg_be16(p)), out);
      return {};
    case PgValueKind::Int4:
      append_int(static_cast<int32_t>(pg_be32(p)), out);
      return {};
    case PgValueKind::Int8:
      append_int(static_cast<int64_t>(pg_be64(p)), out);
      return {};
    case PgValueKind::Float4:
      append_pg_float(std::bit_cast<float>(pg_be32(p)), out);
      return {};
    case PgValueKind::Float8:
      append_pg_float(std::bit_cast<double>(pg_be64(p)), out);
      return {};
    case PgValueKind::Numeric:
      // Numeric is written unquoted, like the other numbers.
      return decode_pg_numeric(bytes, out);
    case PgValueKind::Text:
      // Text is checked before it is escaped, because append_json_string copies bytes of 0x80 and
      // above unchanged.
      if (!is_valid_utf8(bytes)) return fail("invalid UTF-8 in PostgreSQL text array element");
      append_json_string(bytes, out);
      return {};
    case PgValueKind::Json:
    case PgValueKind::Jsonb:
      return append_pg_json(bytes, kind == PgValueKind::Jsonb, out);
    case PgValueKind::Date:
      quoted([&] { append_pg_date(static_cast<int32_t>(pg_be32(p)), out); });
      return {};
    case PgValueKind::Time:
      quoted([&] { append_pg_time(static_cast<int64_t>(pg_be64(p)), out); });
      return {};
    case PgValueKind::Timestamp:
      quoted([&] { append_pg_timestamp(static_cast<int64_t>(pg_be64(p)), out); });
      return {};
    case PgValueKind::Timestamptz:
      quoted([&] { append_pg_timestamptz(static_cast<int64_t>(pg_be64(p)), out); });
      return {};
    case PgValueKind::Uuid:
      quoted([&] { append_pg_uuid(bytes, out); });
      return {};
    case PgValueKind::Bytea:
    case PgValueKind::Other:
      // decode_pg_array filters these kinds out before any element is rendered, so this returns
      // success with nothing written.
      break;
  }
  return {};
}

size_t utf8_sequence_length(unsigned char lead) {
  // Continuation bytes (0x80–0xBF) count as length 1, so malformed input still advances one byte
  // at a time.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Appends `piece` while the output stays within the array limit; the first
// character that does not fit marks the output cut.
void append_limited(std::string_view piece, std::string& out, bool& cut) {
  if (cut) return;
  // Fast path: the whole piece fits.
  if (out.size() + piece.size() <= PG_ARRAY_OUTPUT_LIMIT) {
    out += piece;
    return;
  }
  // Otherwise the piece is copied one UTF-8 sequence at a time, so a multi-byte character is never
  // split at the limit. Once cut is set, every later piece is dropped, while decode_pg_array keeps
  // parsing the rest of the elements.
  size_t i = 0;
  while (i < piece.size()) {
    const size_t len =
        std::min(utf8_sequence_length(static_cast<unsigned char>(piece[i])), piece.size() - i);
    if (out.size() + len > PG_ARRAY_OUTPUT_LIMIT) {
      cut = true;
      return;
    }
    out.append(piece, i, len);
    i += len;
  }
}

std::string array_label(std::string_view type_name) {
  // The type name with a leading underscore removed, for example _int4, becomes int4[].
  if (type_name.starts_with('_')) type_name.remove_prefix(1);
  std::string label(type_name);
  label += "[]";
  return label;
}

}  // namespace

PgValueKind pg_value_kind(uint32_t oid) {
  switch (oid) {
    case pg_oid::kBool:
      return PgValueKind::Bool;
    case pg_oid::kInt2:
      return PgValueKind::Int2;
    case pg_oid::kInt4:
      return PgValueKind::Int4;
    case pg_oid::kInt8:
      return PgValueKind::Int8;
    case pg_oid::kFloat4:
      return PgValueKind::Float4;
    case pg_oid::kFloat8:
      return PgValueKind::Float8;
    case pg_oid::kNumeric:
      return PgValueKind::Numeric;
    case pg_oid::kText:
    // Every listed character type shares the Text rendering.
    case pg_oid::kVarchar:
    case pg_oid::kBpchar:
    case pg_oid::kName:
      return PgValueKind::Text;
    case pg_oid::kJson:
      return PgValueKind::Json;
    case pg_oid::kJsonb:
      return PgValueKind::Jsonb;
    case pg_oid::kDate:
      return PgValueKind::Date;
    case pg_oid::kTime:
      return PgValueKind::Time;
    case pg_oid::kTimestamp:
      return PgValueKind::Timestamp;
    case pg_oid::kTimestamptz:
      return PgValueKind::Timestamptz;
    case pg_oid::kUuid:
      return PgValueKind::Uuid;
    case pg_oid::kBytea:
      return PgValueKind::Bytea;
    // Any OID not listed becomes Other, which arrays refuse to render.
    default:
      return PgValueKind::Other;
  }
}

size_t pg_value_width(PgValueKind kind) {
  switch (kind) {
    case PgValueKind::Bool:
      return 1;
    case PgValueKind::Int2:
      return 2;
    case PgValueKind::Int4:
    case PgValueKind::Float4:
    case PgValueKind::Date:
      return 4;
    case PgValueKind::Int8:
    case PgValueKind::Float8:
    case PgValueKind::Time:
    case PgValueKind::Timestamp:
    case PgValueKind::Timestamptz:
      return 8;
    case PgValueKind::Uuid:
      return 16;
    default:
      // 0 means the kind has no fixed size; render_element then skips its length check.
      return 0;
  }
}

void append_json_string(std::string_view text, std::string& out) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out.push_back(kHexDigits[static_cast<unsigned char>(c) >> 4]);
          out.push_back(kHexDigits[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void append_pg_date(int32_t days, std::string& out) {
  // Dates use the int32 extremes for ±infinity.
  if (append_infinity(days, std::numeric_limits<int32_t>::max(),
                      std::numeric_limits<int32_t>::min(), out))
    return;
  append_civil_date(days, out);
}

void append_pg_time(int64_t micros, std::string& out) {
  // The wire never sends a negative time of day; keep the rendering sane
  // anyway.
  append_time_of_day(micros < 0 ? 0 : micros, out);
}

void append_pg_timestamp(int64_t micros, std::string& out) {
  if (append_infinity(micros, kTimestampInf, kTimestampNegInf, out)) return;
  append_date_time(micros, ' ', out);
}

void append_pg_timestamptz(int64_t micros, std::string& out) {
  if (append_infinity(micros, kTimestampInf, kTimestampNegInf, out)) return;
  // 'T' and +00:00 render the value as UTC, which is how the binary timestamptz carries it.
  append_date_time(micros, 'T', out);
  out += "+00:00";
}

void append_pg_uuid(std::string_view bytes16, std::string& out) {
  for (size_t i = 0; i < 16 && i < bytes16.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give hex groups of 8-4-4-4-12 characters; a shorter input
    // stops early without padding.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const auto b = static_cast<unsigned char>(bytes16[i]);
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0xF]);
  }
}

template <class Float>
static void append_float_impl(Float value, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else {
    // Plain notation of the smallest double needs ~330 characters.
    char buf[400];
    // chars_format::fixed without a precision gives the shortest digits that read back to the same
    // value, never in exponent form.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, static_cast<size_t>(res.ptr - buf));
  }
}
void append_pg_float(double value, std::string& out) { append_float_impl(value, out); }
void append_pg_float(float value, std::string& out) { append_float_impl(value, out); }

Result<void> append_pg_json(std::string_view bytes, bool jsonb, std::string& out) {
  if (jsonb) {
    // jsonb's binary form is a version byte followed by the text form.
    if (bytes.empty() || bytes[0] != 1) return fail("unsupported PostgreSQL jsonb version");
    bytes.remove_prefix(1);
  }
  // The writer appends as it parses, so a failure cuts `out` back to this size.
  const size_t start = out.size();
  CompactJsonWriter writer(out);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &writer);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    out.resize(start);
    return fail("invalid PostgreSQL json value");
  }
  return {};
}

Result<void> decode_pg_numeric(std::string_view bytes, std::string& out) {
  // The header holds four big-endian 16-bit fields: group count, weight, sign and scale, followed
  // by that many groups of four decimal digits each.
  if (bytes.size() < 8) return fail("invalid PostgreSQL numeric");
  const char* p = bytes.data();
  const auto count = static_cast<int16_t>(pg_be16(p));
  if (count < 0) return fail("negative numeric digit count");
  if (bytes.size() != 8 + 2 * static_cast<size_t>(count))
    return fail("invalid PostgreSQL numeric length");
  const auto weight = static_cast<int16_t>(pg_be16(p + 2));
  const uint16_t sign = pg_be16(p + 4);
  const uint16_t scale = pg_be16(p + 6);
  // NaN and the infinities carry no digits, so they are written before the groups are read.
  switch (sign) {
    case 0xC000:
      out += "NaN";
      return {};
    case 0xD000:
      out += "Infinity";
      return {};
    case 0xF000:
      out += "-Infinity";
      return {};
    case 0x0000:
    case 0x4000:
      break;
    default:
      return fail("invalid PostgreSQL numeric sign");
  }
  bool all_zero = true;
  for (int i = 0; i < count; ++i) {
    const uint16_t digit = pg_be16(p + 8 + 2 * i);
    if (digit > 9999) return fail("invalid PostgreSQL numeric digit");
    all_zero = all_zero && digit == 0;
  }
  // Positions outside the stored groups read as 0, which restores the zero groups the format
  // leaves out at either end.
  auto group = [&](int pos) -> int {
    return pos >= 0 && pos < count ? pg_be16(p + 8 + 2 * pos) : 0;
  };
  if (all_zero) {
    out.push_back('0');
    // Zero keeps its declared scale, so 0 with scale 2 prints as 0.00, and no sign is ever written
    // for it.
    if (scale != 0) {
      out.push_back('.');
      out.append(scale, '0');
    }
    return {};
  }
  if (sign == 0x4000) out.push_back('-');
  // A negative weight means every stored group lies after the decimal point.
  if (weight < 0) {
    out.push_back('0');
  } else {
    append_int(group(0), out);
    for (int pos = 1; pos <= weight; ++pos) append_padded(group(pos), 4, out);
  }
  if (scale != 0) {
    out.push_back('.');
    const size_t fraction_start = out.size();
    // Example: weight 0, groups 12 and 3400, scale 2 gives 12, then 3400 after the point, cut to
    // 12.34. Whole groups are written and then trimmed to exactly `scale` digits.
    for (int pos = weight + 1; out.size() - fraction_start < scale; ++pos)
      append_padded(group(pos), 4, out);
    out.resize(fraction_start + scale);
  }
  return {};
}

Result<void> decode_pg_array(const PgArrayType& type, std::string_view bytes, std::string& out) {
  out.clear();
  const char* p = bytes.data();
  if (bytes.size() < 4) return fail("truncated PostgreSQL array header");
  const auto dims = static_cast<int32_t>(pg_be32(p));
  if (dims < 0) return fail("invalid PostgreSQL array dimensions");
  // The header is 12 bytes plus 8 per dimension (length and lower bound). The arithmetic is done
  // in 64 bits so a huge dims cannot wrap the check. Bytes 4 to 7 are not read.
  if (bytes.size() < 12 + 8 * static_cast<uint64_t>(dims))
    return fail("truncated PostgreSQL array header");
  const auto element_oid = static_cast<int32_t>(pg_be32(p + 8));
  if (element_oid < 0) return fail("invalid PostgreSQL array element OID");
  if (static_cast<uint32_t>(element_oid) != type.element_oid)
    return fail("PostgreSQL array element OID does not match its declared type");
  if (dims == 0) {
    // An empty array must consist of exactly its 12-byte header.
    if (bytes.size() != 12) return fail("invalid PostgreSQL empty array length");
    out = "[]";
    return {};
  }
  if (dims > 1) {
    out = "<" + array_label(type.name) + ": ";
    append_int(dims, out);
    out += "-dimensional array unsupported>";
    return {};
  }
  const auto count = static_cast<int32_t>(pg_be32(p + 12));
  if (count < 0) return fail("negative PostgreSQL array length");
  // Past PG_ARRAY_ELEMENT_LIMIT, only the count is shown, and no element is read.
  if (count > PG_ARRAY_ELEMENT_LIMIT) {
    out = "<" + array_label(type.name) + ": ";
    append_int(count, out);
    out += " elements exceeds display limit of ";
    append_int(PG_ARRAY_ELEMENT_LIMIT, out);
    out += ">";
    return {};
  }
  const PgValueKind kind = pg_value_kind(type.element_oid);
  if (!renders_in_arrays(kind)) {
    out = "<" + array_label(type.name) + ": unsupported array element type ";
    out += type.element_name;
    out += ">";
    return {};
  }
  out.push_back('[');
  bool cut = false;
  std::string element;
  // Elements start after the 12-byte header and the one dimension's 8 bytes.
  size_t pos = 20;
  for (int32_t i = 0; i < count; ++i) {
    if (bytes.size() - pos < 4) return fail("truncated PostgreSQL array element length");
    const auto length = static_cast<int32_t>(pg_be32(p + pos));
    pos += 4;
    element.clear();
    // A length of -1 marks a NULL element.
    if (length == -1) {
      element = "NULL";
    } else {
      if (length < -1) return fail("negative PostgreSQL array element length");
      size_t end = 0;
      // The addition is checked because pos + length could wrap around size_t before the bounds
      // test.
      if (__builtin_add_overflow(pos, static_cast<size_t>(length), &end))
        return fail("PostgreSQL array element length overflow");
      if (end > bytes.size()) return fail("truncated PostgreSQL array element");
      // A bad element fails the whole array rather than being shown as a gap.
      DBC_TRY(render_element(kind, bytes.substr(pos, length), element));
      pos = end;
    }
    // The separator is subject to the same limit, so a cut can fall right after a comma.
    if (i > 0) append_limited(", ", out, cut);
    append_limited(element, out, cut);
  }
  // The element list must use exactly the bytes the value holds.
  if (pos != bytes.size()) return fail("invalid trailing PostgreSQL array bytes");
  // The closing text is added outside the limit, so a cut output ends slightly past
  // PG_ARRAY_OUTPUT_LIMIT.
  out += cut ? "]… [truncated]" : "]";
  return {};
}

}  // namespace db_client

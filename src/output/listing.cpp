// The listing's page structure: the three header lines, the line counting
// that breaks pages, and the code field that statements write.
#include "driver/context.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zelkor {

namespace {

constexpr const char *WEEKDAY_NAMES[] = {"Sun", "Mon", "Tues", "Wednes", "Thurs", "Fri", "Satur"};
constexpr const char *MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr char FORM_FEED = '\f';

constexpr std::string_view LINE_END = "\r\n";
constexpr std::size_t CODE_FIELD_SIZE = 14; // "+ ", three digits, "/", eight digits

// The general case of writeListingBytes: the bytes reach the chunk (or the
// file is closed or has failed), and the first failed write is reported.
[[gnu::noinline]] void writeListingThrough(Context &ctx, std::string_view bytes) {
  OutputFile &file = ctx.listing.file;
  if (!isOpen(file)) return;
  const bool failedBefore = file.failed;
  writeOutput(ctx.platform, file, bytes);
  if (file.failed && !failedBefore) reportWriteFailure(ctx, file.path);
}

// Nothing reaches the file while the listing is off, pass 1 included. Bytes
// that fit into the buffer before the next chunk go straight there, as
// writeOutput would put them.
void writeListingBytes(Context &ctx, std::string_view bytes) {
  if (!ctx.options.listingEnabled) return;
  OutputFile &file = ctx.listing.file;
  if (outputHasRoom(file, bytes.size()))
    file.buffer.append(bytes);
  else
    writeListingThrough(ctx, bytes);
}

void appendNumber(std::string &line, int value) { appendRightAligned(line, value, 0); }

void appendDateLine(std::string &line, const CalendarTime &time) {
  line += LISTING_MARKER;
  line += WEEKDAY_NAMES[(time.weekday % 7 + 7) % 7];
  line += "day ";
  appendNumber(line, time.day);
  line += '/';
  line += MONTH_NAMES[std::clamp(time.month, 1, 12) - 1];
  line += '/';
  appendNumber(line, time.year);
  line += "  ";
  appendNumber(line, time.hour);
  line += ':';
  appendNumber(line, time.minute);
  line += ':';
  appendNumber(line, time.second);
}

// The form feed of a page break, then the three header lines of a page, each
// with its line end, made for the clock reading they show.
[[gnu::noinline]] void makePageBreak(ListingState &l, const CalendarTime &time) {
  std::string &bytes = l.pageBreak;
  bytes.assign(1, FORM_FEED);
  bytes += LISTING_MARKER;
  bytes += BANNER;
  bytes += LINE_END;
  appendDateLine(bytes, time);
  bytes += LINE_END;
  bytes += LISTING_MARKER;
  bytes += LINE_END;
  l.headerTime = time;
  l.headerMade = true;
}

// The page break of the page about to start. The clock is asked for every
// page listed, a steady one for the first only; the lines are made again only
// when its answer has changed since the last page.
std::string_view pageBreakBytes(Context &ctx) {
  ListingState &l = ctx.listing;
  if (l.headerMade && ctx.platform.now.steady()) return l.pageBreak;
  const CalendarTime time = ctx.platform.now ? ctx.platform.now() : CalendarTime{};
  if (!l.headerMade || !(time == l.headerTime)) makePageBreak(l, time);
  return l.pageBreak;
}

// In one piece when the bytes fit into the listing's buffer before the next
// chunk; otherwise the header lines line by line, as every listing line is
// written.
void writeHeaderLines(Context &ctx, std::string_view lines) {
  OutputFile &file = ctx.listing.file;
  if (outputHasRoom(file, lines.size())) return file.buffer.append(lines);
  while (!lines.empty()) {
    const std::size_t end = lines.find(LINE_END);
    listingLine(ctx, lines.substr(0, end));
    lines.remove_prefix(end + LINE_END.size());
  }
}

// The form feed and the header of the next page: in one piece, in place,
// when both fit before the next chunk, else one after the other as each
// would be written.
void writePageBreak(Context &ctx) {
  if (ctx.options.listingEnabled) {
    const std::string_view bytes = pageBreakBytes(ctx);
    OutputFile &file = ctx.listing.file;
    if (outputHasRoom(file, bytes.size())) {
      std::memcpy(outputPlace(file), bytes.data(), bytes.size());
      file.buffer.size += bytes.size();
    } else {
      writeListingBytes(ctx, bytes.substr(0, 1));
      writeHeaderLines(ctx, bytes.substr(1));
    }
  }
  ctx.listing.linesOnPage = 3;
}

// The page is full: a form feed, the header of the next page, and the lines
// counted on it so far. Kept out of countListingLines, which mostly only counts.
[[gnu::noinline]] void breakPage(Context &ctx, int linesOnNewPage) {
  writePageBreak(ctx);
  ctx.listing.linesOnPage = linesOnNewPage;
}

} // namespace

void listingWrite(Context &ctx, std::string_view text) { writeListingBytes(ctx, text); }

void listingEndLine(Context &ctx) { writeListingBytes(ctx, LINE_END); }

// The text and its line end in one step when both fit before the next chunk.
void listingLine(Context &ctx, std::string_view text) {
  if (!ctx.options.listingEnabled) return;
  OutputFile &file = ctx.listing.file;
  const std::size_t size = text.size() + LINE_END.size();
  if (outputHasRoom(file, size)) {
    char *const out = outputPlace(file);
    std::memcpy(out, text.data(), text.size());
    std::memcpy(out + text.size(), LINE_END.data(), LINE_END.size());
    file.buffer.size += size;
  } else {
    writeListingThrough(ctx, text);
    writeListingThrough(ctx, LINE_END);
  }
}

// A positive n counts lines already written: the page break follows them. A
// negative n reserves lines about to be written: when they do not fit, the
// break comes first and they are counted on the new page.
void countListingLines(Context &ctx, int n) {
  if (!ctx.options.listingEnabled) return;
  const int count = std::abs(n);
  ctx.listing.linesOnPage += count;
  if (ctx.listing.linesOnPage >= ctx.options.pageLength) breakPage(ctx, n < 0 ? 3 + count : 3);
}

void writePageHeader(Context &ctx) {
  if (ctx.options.listingEnabled) writeHeaderLines(ctx, pageBreakBytes(ctx).substr(1));
  ctx.listing.linesOnPage = 3;
}

// A statement before %PAGE on the same line has already written its code
// field; that field ends its line here, so that the form feed never lands in
// the middle of a line and the source line is listed with its marker.
void startNewPage(Context &ctx) {
  if (ctx.listing.codeFieldWritten) {
    listingEndLine(ctx);
    ctx.listing.codeFieldWritten = false;
  }
  writePageBreak(ctx);
}

// "+ ", the location in three hex digits, "/", the word in eight: put
// together in place in the listing's buffer when it fits there before the next
// chunk, else in a field of its own that goes through the writer.
void listingCodeField(Context &ctx, std::uint16_t location, std::uint32_t word) {
  if (!ctx.options.listingEnabled) return;
  const auto put = [location, word](char *field) {
    field[0] = '+';
    field[1] = ' ';
    char *const slash = putHex(field + 2, location, 3);
    *slash = '/';
    putHex(slash + 1, word, 8);
  };
  OutputFile &file = ctx.listing.file;
  if (outputHasRoom(file, CODE_FIELD_SIZE)) {
    put(outputPlace(file));
    file.buffer.size += CODE_FIELD_SIZE;
  } else {
    char field[CODE_FIELD_SIZE];
    put(field);
    writeListingThrough(ctx, std::string_view(field, CODE_FIELD_SIZE));
  }
}

} // namespace zelkor

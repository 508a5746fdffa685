// Self-contained HTML pages: one file that needs nothing else to show,
// neither the network nor a file beside it. Images are PNGs inside the page
// as data: URIs; the style and the script are inline. The page tells the
// browser so (a Content-Security-Policy that allows nothing else), so that
// a page that did reach out would fail visibly rather than work by chance.
//
// A page is written in order, to a FILE* (a pending output: outfile.h):
//
//   html_page_begin(page, title);       <!DOCTYPE html> ... <head>, <title>
//   html_style(page, css);              any number of <style> elements
//   html_body(page);                    </head><body>
//   ... content: html_name for a name from a file that the page shows,
//       html_text for one that the page's script reads ...
//   html_script(page, js);              any number of <script> elements
//   html_page_end(page);                </body></html>
//
// Write errors are left to the stream: check ferror, or output_close, at
// the end.
#pragma once

#include <cstddef>
#include <cstdio>

#include "pixel.h"

class png_encoder;

// The CSS declarations that enlarge an image with square pixels instead of
// smoothing them: crisp-edges first, for browsers that lack pixelated.
constexpr const char HTML_CRISP_PIXELS[] = "image-rendering:crisp-edges;image-rendering:pixelated;";

// Writes bytes from a file (a tile name, a file name) as HTML text, safe
// both in an element's content and in an attribute value in double or
// single quotes: & < > " ' become character references, so no byte can
// open or close markup. Control bytes (0x00 to 0x1f, 0x7f) and bytes that
// are not part of well-formed UTF-8 are shown as \xNN, as messages on the
// terminal show them (printable.h); the rest of UTF-8 stays as it is, so
// that a search in the page matches the name as the file has it.
void html_text(std::FILE *page, const char *bytes, std::size_t length);
void html_text(std::FILE *page, const char *text);

// The same for a name as the page shows it to the reader, in the form a
// message gives it (printable.h): a C1 control or a bidi override shows as
// \u{NNNN} rather than turn the text around it.
void html_name(std::FILE *page, const char *bytes, std::size_t length);
void html_name(std::FILE *page, const char *text);

// Writes bytes (a file's name as given) as they stand both in an element's
// id and in the fragment of a link to it: letters, digits and - . _ ~ /
// as they are, every other byte as %XX in upper-case hex, as a browser
// writes a fragment typed or followed. The result needs no escaping in an
// attribute, holds no white space (an id may not), and is another for any
// other name: '%' is written %25.
void html_fragment(std::FILE *page, const char *bytes, std::size_t length);
void html_fragment(std::FILE *page, const char *text);

// Base64 (RFC 4648: padded, no line breaks), as a data: URI holds it.
void html_base64(std::FILE *page, const unsigned char *bytes, std::size_t length);

// The same of everything from `in`'s current position to its end, a piece
// at a time, so that a large image costs no memory: false when reading
// failed.
bool html_base64_file(std::FILE *page, std::FILE *in);

// Writes "data:image/png;base64,..." of an RGB PNG of `width` by `height`
// pixels, row after row from the top (width * height pixels), encoded in
// memory through `png` (pngwrite.h), the caller's, between its PNGs and
// with no transparent colour. For small images: a tile
// (html_png_uri(page, png, &tile[0][0], TILE_X, TILE_Y)), a tile marked;
// enlarge it in the page with HTML_CRISP_PIXELS rather than in pixels.
// False when encoding failed (nothing, or part of the URI, was written).
bool html_png_uri(std::FILE *page, png_encoder &png, const pixel *pixels, int width, int height);

// The page's head: doctype, charset, the policy above, a viewport, and the
// title (html_name). The head stays open for html_style.
void html_page_begin(std::FILE *page, const char *title);

// A <style> element of the tool's own CSS (written as it is: never text
// from a file).
void html_style(std::FILE *page, const char *css);

// Ends the head and begins the body.
void html_body(std::FILE *page);

// A <script> element of the tool's own script (written as it is).
void html_script(std::FILE *page, const char *js);

// Ends the body and the page.
void html_page_end(std::FILE *page);

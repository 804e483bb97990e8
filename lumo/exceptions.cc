/*
 * Builds the text carried by the library's exceptions. Each constructor assigns a finished
 * sentence to `message`, inherited from Exceptions::All, so a handler for that base can print it
 * without knowing the concrete type. The assignment sits in the body because an initialiser list
 * cannot name an inherited member.
 */
#include "lumo/exceptions.h"

#include <cstring>

namespace Lumo {
namespace Exceptions {
namespace Image_IO {

// `strerror` may reuse its buffer on a later call, so its text is copied into the message at once.
OpenError::OpenError(const std::string& name, const std::string& direction, int error_number) {
    message = "Opening file: " + name + " (" + direction + "): " + std::strerror(error_number);
}

UnsupportedImageType::UnsupportedImageType() {
    message = "Image input: Unsupported image type.";
}

UnsupportedImageType::UnsupportedImageType(const std::string& text) {
    message = "Image input: " + text;
}

EofBeforeImage::EofBeforeImage() {
    message = "Image input: End of file occurred before image.";
}

IfstreamNotOpen::IfstreamNotOpen() {
    message = "Image input: File stream has not been opened successfully.";
}

MalformedImage::MalformedImage(const std::string& text) {
    message = "Image input: " + text;
}

UnsupportedImageSubType::UnsupportedImageSubType(const std::string& format, const std::string& text) {
    message = "Image input: Unsupported subtype of " + format + " image: " + text;
}

UnseekableIstream::UnseekableIstream(const std::string& format) {
    message = "Image input: Loading " + format + " images requires seekable istream.";
}

// The file's depth is taken as the opposite of the requested one: true reports 16bit data read
// from an 8bit file.
ReadTypeMismatch::ReadTypeMismatch(bool read_16bit) {
    message = std::string("Image input: Attempting to read ") + (read_16bit ? "16" : "8") +
              "bit data from " + (read_16bit ? "8" : "16") + "bit file (probably an internal error).";
}

InternalLibraryError::InternalLibraryError(const std::string& library, const std::string& text) {
    message = "Internal error in " + library + " library: " + text;
}

WriteError::WriteError(const std::string& text) {
    message = "Error writing " + text;
}

// No prefix is added here, so `text` has to be the whole message.
UnwritableType::UnwritableType(const std::string& text) {
    message = text;
}

}  // namespace Image_IO

namespace Image {

// Derives from Image::All, so a handler for Image_IO::All does not catch it.
IncompatibleImageSizes::IncompatibleImageSizes(const std::string& function) {
    message = "Incompatible image sizes in " + function;
}

}  // namespace Image
}  // namespace Exceptions
}  // namespace Lumo

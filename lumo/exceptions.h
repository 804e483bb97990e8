// Error classes of the image library. Every failure is thrown as one of
// these; only the command-line tool catches them. The base holds the whole
// message, so catching `Exceptions::All` by value loses nothing.
#pragma once

#include <string>

namespace Lumo {
namespace Exceptions {

struct All {
    std::string message;
};

namespace Image_IO {

struct All : Exceptions::All {};

struct OpenError : All {
    OpenError(const std::string& name, const std::string& direction, int error_number);
};

struct UnsupportedImageType : All {
    UnsupportedImageType();
    // A recognised format with a feature we do not read: "Image input: " + text.
    explicit UnsupportedImageType(const std::string& text);
};

struct EofBeforeImage : All {
    EofBeforeImage();
};

struct IfstreamNotOpen : All {
    IfstreamNotOpen();
};

struct MalformedImage : All {
    explicit MalformedImage(const std::string& text);
};

struct UnsupportedImageSubType : All {
    UnsupportedImageSubType(const std::string& format, const std::string& text);
};

struct UnseekableIstream : All {
    explicit UnseekableIstream(const std::string& format);
};

struct ReadTypeMismatch : All {
    // `read_16bit` is true when 16-bit rows were asked of an 8-bit file.
    explicit ReadTypeMismatch(bool read_16bit);
};

struct InternalLibraryError : All {
    InternalLibraryError(const std::string& library, const std::string& text);
};

struct WriteError : All {
    explicit WriteError(const std::string& text);
};

// An output name whose format no writer produces; the text says which.
struct UnwritableType : All {
    explicit UnwritableType(const std::string& text);
};

}  // namespace Image_IO

namespace Image {

struct All : Exceptions::All {};

struct IncompatibleImageSizes : All {
    explicit IncompatibleImageSizes(const std::string& function);
};

}  // namespace Image
}  // namespace Exceptions
}  // namespace Lumo

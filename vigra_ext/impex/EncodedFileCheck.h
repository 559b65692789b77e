// vigra's encoders close their files without looking at the result: when the disk fills up
// just as their last buffered bytes go out, a file cut short stands behind a success. How each
// format ends tells whether all of it arrived.
#pragma once

#include <string>

#include <vigra/imageinfo.hxx>

namespace vigra_ext {

// The codec vigra's export picks for the info: its file type, else the one of the name's
// extension.
std::string encoderFileType(const vigra::ImageExportInfo& info);

// Throws std::runtime_error naming the file when the file that a vigra encoder of fileType
// ("TIFF", "PNG", "BMP", "JPEG") wrote and closed is not whole: a PNG without its end chunk, a
// JPEG without its end marker, a BMP shorter than its header says, a TIFF whose directory or
// strips lie past its end. err is errno taken right after the close; when it is the reason of a
// failed write, the message gives it and errno holds it again. Other types are not checked.
void checkEncodedFile(const std::string& path, const std::string& fileType, int err);

}  // namespace vigra_ext

"""Makes the built extension self-contained for its wheel, as a wheel
repair does: every shared library it loads beyond the C and C++ run-times
is copied into segcorner.libs/ beside the package under a name of its own
(so that another copy in the process, the system's say, is never taken for
it), and the extension and the copies find one another through a RUNPATH
relative to $ORIGIN. Needs ldd and patchelf."""
import hashlib
import pathlib
import re
import shutil
import subprocess

# Provided by every system the wheel's platform tag names, never bundled.
SYSTEM_LIBRARIES = re.compile(r"^(linux-vdso|ld-linux[-\w]*|libc|libm|libdl|libpthread|librt|libutil|"
                              r"libstdc\+\+|libgcc_s)\.so")

LIBRARY_FOLDER = "segcorner.libs"


def loaded_libraries(extension):
    """{soname: path} of every library the extension loads, directly or not."""
    listing = subprocess.run(["ldd", str(extension)], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in listing.splitlines():
        match = re.match(r"\s*(\S+) => (\S+) \(", line)
        if match and not SYSTEM_LIBRARIES.match(match.group(1)):
            found[match.group(1)] = pathlib.Path(match.group(2))
        elif "not found" in line:
            raise RuntimeError(f"the extension needs a library that is not installed: {line.strip()}")
    return found


def bundled_name(soname, path):
    """libjpeg.so.62 -> libjpeg-1a2b3c4d.so.62: the content's hash in the name."""
    digest = hashlib.sha256(path.read_bytes()).hexdigest()[:8]
    stem, _, version = soname.partition(".so")
    return f"{stem}-{digest}.so{version}"


def patchelf(*arguments):
    subprocess.run(["patchelf", *map(str, arguments)], check=True)


def bundle(extension, package_parent):
    """Copies the libraries `extension` loads into package_parent/segcorner.libs
    and rewrites the names that load them; returns the bundled files."""
    folder = pathlib.Path(package_parent) / LIBRARY_FOLDER
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    libraries = loaded_libraries(extension)
    names = {soname: bundled_name(soname, path) for soname, path in libraries.items()}
    copies = []
    for soname, path in libraries.items():
        copy = folder / names[soname]
        shutil.copyfile(path, copy)
        copy.chmod(0o755)
        patchelf("--set-soname", names[soname], copy)
        patchelf("--set-rpath", "$ORIGIN", copy)
        copies.append(copy)
    for binary in [pathlib.Path(extension), *copies]:
        needed = subprocess.run(["patchelf", "--print-needed", str(binary)], check=True, capture_output=True,
                                text=True).stdout.split()
        replacements = [item for soname in needed if soname in names
                        for item in ("--replace-needed", soname, names[soname])]
        if replacements:
            patchelf(*replacements, binary)
    patchelf("--set-rpath", f"$ORIGIN/../{LIBRARY_FOLDER}", extension)
    return copies

"""The formats imread reads, as the module's docstring names them, are those
its stub and docs/python.md name (the C++ test test_format_table checks those
against the library's format table)."""
import os
import pathlib
import re

import segcorner


def named_formats(text):
    """The list "A, B, ... or Z" in `text` that follows "a " or "A " and ends
    before " image" or " file", white space squeezed."""
    squeezed = " ".join(text.split())
    name = r"[A-Z][A-Za-z]*(?: [A-Z0-9]+)*"  # JPEG XL and JPEG 2000 are two words
    found = re.search(rf"\b[Aa] ((?:{name}, )*{name} or {name}) (?:image|file)", squeezed)
    assert found, squeezed
    return found.group(1)


def test_the_docstring_stub_and_documentation_name_the_same_formats():
    stub = pathlib.Path(segcorner.__file__).with_name("__init__.pyi").read_text()
    stub_line = next(line for line in stub.splitlines() if "Reads a " in line)
    docs = pathlib.Path(os.environ["SEGCORNER_SOURCE_DIR"], "docs", "python.md").read_text()
    docs_paragraph = docs[docs.index("`imread(") :].split("\n\n")[0]
    expected = named_formats(segcorner.imread.__doc__)
    assert named_formats(stub_line) == expected
    assert named_formats(docs_paragraph) == expected

"""The README's C++ example is the program the tests build and run (examples/cpp): a copy that
drifted from it would no longer be known to compile."""

import os
import re

from conftest import SOURCE_DIR

EXAMPLE = os.path.join(SOURCE_DIR, "examples", "cpp")


def readme_blocks(section, language):
    """The fenced blocks of one language in a README section (up to the next '## ' heading)."""
    with open(os.path.join(SOURCE_DIR, "README.md")) as f:
        text = f.read()
    start = text.index("\n## %s\n" % section)
    end = text.find("\n## ", start + 1)
    body = text[start:end if end >= 0 else len(text)]
    return re.findall(r"^```%s\n(.*?)^```$" % re.escape(language), body, re.S | re.M)


def cmake_commands(text):
    """The commands of a CMake file, comments and blank lines left out."""
    return [line.split("#")[0].strip() for line in text.splitlines() if line.split("#")[0].strip()]


def test_readme_cpp_block_is_the_example_program():
    blocks = readme_blocks("Using the library from C++", "cpp")
    assert len(blocks) == 1
    with open(os.path.join(EXAMPLE, "main.cpp")) as f:
        assert blocks[0] == f.read()


def test_readme_cmake_block_is_the_example_project():
    blocks = readme_blocks("Using the library from C++", "cmake")
    assert len(blocks) == 1
    with open(os.path.join(EXAMPLE, "CMakeLists.txt")) as f:
        example = cmake_commands(f.read())
    # The example names the checkout through a cache variable; the README names it directly.
    example = [c for c in example if not c.startswith("set(QUILMAR_DIR ")]
    readme = [c.replace("/path/to/quilmar", "${QUILMAR_DIR}") for c in cmake_commands(blocks[0])]
    assert readme == example

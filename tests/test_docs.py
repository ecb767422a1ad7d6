"""The README's and docs/' links: every relative one reaches a file, and a heading where it names one."""

import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]

FENCE = re.compile(r"^(```|~~~).*?^\1[^\n]*$", re.MULTILINE | re.DOTALL)
CODE_SPAN = re.compile(r"(`+).+?\1", re.DOTALL)
LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^#{1,6}[ \t]+(.+?)[ \t#]*$", re.MULTILINE)


def prose(text):
    """The text as a reader sees links in it: code blocks and code spans hold none."""
    return CODE_SPAN.sub("", FENCE.sub("", text))


def slug(heading):
    # As GitHub makes a heading's anchor: the text without its marks, lower case, punctuation
    # dropped, each space a hyphen.
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading).replace("`", "").replace("*", "")
    return re.sub(r"[^\w\- ]", "", text.strip().lower()).replace(" ", "-")


def anchors(text):
    seen, found = {}, set()
    for heading in HEADING.findall(FENCE.sub("", text)):
        base = slug(heading)
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def relative_links(page):
    for target in LINK.findall(prose(page.read_text(encoding="utf-8"))):
        if not re.match(r"[a-z][a-z0-9+.-]*:", target, re.IGNORECASE):
            yield target


def broken(page):
    for target in relative_links(page):
        path, _, anchor = target.partition("#")
        linked = (page.parent / path).resolve() if path else page
        if not linked.exists():
            yield f"{target}: no such file"
        elif anchor and linked.suffix == ".md" and anchor not in anchors(linked.read_text(encoding="utf-8")):
            yield f"{target}: no such heading"


pytestmark = pytest.mark.skipif(not (ROOT / "README.md").exists(), reason="the tests run away from the sources")


@pytest.mark.parametrize("page", PAGES, ids=lambda page: str(page.relative_to(ROOT)))
def test_every_relative_link_reaches_its_file_and_heading(page):
    assert list(broken(page)) == []


def test_every_page_of_docs_is_linked_from_the_readme():
    linked = {(ROOT / target.partition("#")[0]).resolve() for target in relative_links(ROOT / "README.md")}
    assert [page.name for page in PAGES[1:] if page not in linked] == []


@pytest.mark.parametrize(("heading", "anchor"), [
    ("The session's plot", "the-sessions-plot"),
    ("estimate, odds and optimal", "estimate-odds-and-optimal"),
    ("`KORDO_NATIVE` and KORDO_DRAWS", "kordo_native-and-kordo_draws"),
    ("Live play", "live-play"),
])
def test_anchors_are_the_headings_as_github_makes_them(heading, anchor):
    assert slug(heading) == anchor


def test_a_link_to_a_missing_file_or_heading_is_found(tmp_path):
    (tmp_path / "other.md").write_text("# Other\n\n## Twice\n\n## Twice\n")
    page = tmp_path / "page.md"
    page.write_text("[a](other.md#twice-1) [b](other.md#twice-2) [c](gone.md) `[d](gone.md)`\n"
                    "```\n[e](gone.md)\n```\n[f](#page) ![g](other.md) [h](https://example.org/x)\n# Page\n")
    assert list(broken(page)) == ["other.md#twice-2: no such heading", "gone.md: no such file"]

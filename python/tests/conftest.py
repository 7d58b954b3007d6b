import os
import pathlib

import pytest

import tamb

tamb.register_pillow()

CORPUS = pathlib.Path(os.environ.get("TAMB_CORPUS", pathlib.Path(__file__).parents[2] / ".." / "shared" / "corpus"))
SAMPLES = pathlib.Path(__file__).parents[2] / "samples"


def corpus_files(kind):
    folder = CORPUS / kind
    return sorted(p for p in folder.rglob("*") if p.is_file()) if folder.is_dir() else []


@pytest.fixture
def corpus_dir():
    if not CORPUS.is_dir():
        pytest.skip(f"no corpus at {CORPUS}")
    return CORPUS

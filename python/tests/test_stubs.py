"""The type stubs installed beside the package say what the module takes:
the same functions, parameter names and defaults as the signatures help()
shows, each with a docstring."""
import ast
import pathlib

import pytest

import segcorner


def parameters(function):
    """(name, default) of each parameter of an ast function definition."""
    args = function.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + args.defaults
    named = list(zip(positional, defaults)) + list(zip(args.kwonlyargs, args.kw_defaults))
    return [(arg.arg, None if default is None else ast.literal_eval(default)) for arg, default in named]


def stub_functions():
    stub = pathlib.Path(segcorner.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    # The last definition of an overloaded name is the general one.
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def test_the_stubs_name_every_function():
    assert (pathlib.Path(segcorner.__file__).parent / "py.typed").exists()
    assert sorted(stub_functions()) == sorted(name for name in segcorner.__all__ if name != "__version__")


@pytest.mark.parametrize("name", sorted(stub_functions()))
def test_stub_signatures_match_the_module(name):
    runtime = getattr(segcorner, name)
    signature_line, _, text = runtime.__doc__.partition("\n")
    assert text.strip(), f"{name} has no docstring"
    [shown] = ast.parse(f"def {signature_line}: ...").body
    assert parameters(stub_functions()[name]) == parameters(shown)

"""The type stubs installed beside the package say what the module takes:
the same functions, classes, methods, parameter names and defaults as the
signatures help() shows, each with a docstring."""
import ast
import inspect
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


def is_property(function):
    return any(isinstance(d, ast.Name) and d.id == "property" for d in function.decorator_list)


def stub_definitions():
    stub = pathlib.Path(segcorner.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    # The last definition of an overloaded name is the general one.
    return {node.name: node for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}


def stub_callables():
    """Each function and method of the stubs, by its dotted name: (the
    module's object, the stub's definition)."""
    found = {}
    for name, node in stub_definitions().items():
        if isinstance(node, ast.FunctionDef):
            found[name] = (getattr(segcorner, name), node)
            continue
        for member in node.body:
            if isinstance(member, ast.FunctionDef) and not is_property(member):
                found[f"{name}.{member.name}"] = (getattr(getattr(segcorner, name), member.name), member)
    return found


def test_the_stubs_name_every_function_and_class():
    assert (pathlib.Path(segcorner.__file__).parent / "py.typed").exists()
    assert sorted(stub_definitions()) == sorted(name for name in segcorner.__all__ if name != "__version__")


@pytest.mark.parametrize("name", sorted(stub_callables()))
def test_stub_signatures_match_the_module(name):
    runtime, stub = stub_callables()[name]
    assert runtime.__doc__ and runtime.__doc__.strip(), f"{name} has no docstring"
    assert parameters(stub) == shown_parameters(runtime)


def shown_parameters(runtime):
    """(name, default) of each parameter as help() shows them: a Python
    function's signature, or the extension's signature line."""
    try:
        signature = inspect.signature(runtime)
    except ValueError:
        signature_line, _, text = runtime.__doc__.partition("\n")
        assert text.strip(), "no docstring below the signature"
        [shown] = ast.parse(f"def {signature_line}: ...").body
        return parameters(shown)
    return [(p.name, None if p.default is inspect.Parameter.empty else p.default)
            for p in signature.parameters.values()]


@pytest.mark.parametrize("name", sorted(name for name, node in stub_definitions().items()
                                        if isinstance(node, ast.ClassDef)))
def test_stub_classes_have_the_module_classes_members(name):
    runtime = getattr(segcorner, name)
    members = [node for node in stub_definitions()[name].body if isinstance(node, ast.FunctionDef)]
    inherited = {member for base in runtime.__mro__ if base.__module__ == "builtins" for member in dir(base)}
    public = {member for member in dir(runtime) if not member.startswith("_") and member not in inherited}
    assert {node.name for node in members if not node.name.startswith("_")} == public
    for node in members:
        if is_property(node):
            assert isinstance(getattr(runtime, node.name), property), node.name
            assert getattr(runtime, node.name).__doc__, f"{name}.{node.name} has no docstring"

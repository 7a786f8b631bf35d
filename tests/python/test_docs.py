"""The module's docstrings (their examples run) and its type stub (it names
what the module has)."""

import ast
import doctest
import inspect
import pathlib

import pytest

import corvanel

FUNCTIONS = ["thin", "binarize", "remove_small_objects", "remove_small_holes", "read", "write",
             "prune", "trace", "skeleton_graph", "set_max_memory", "get_max_memory"]


@pytest.mark.parametrize("name", FUNCTIONS)
def test_every_function_has_examples_that_run(name):
    function = getattr(corvanel, name)
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for test in finder.find(function, name, globs={}):
        runner.run(test)
    assert runner.failures == 0
    assert runner.tries > 0, f"{name} has no examples"
    for section in ("Parameters", "Examples"):
        assert f"\n{section}\n---" in function.__doc__, f"{name}: no {section} section"


def stub_signatures():
    stub = pathlib.Path(corvanel.__file__).with_name("corvanel.pyi")
    tree = ast.parse(stub.read_text())
    signatures = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            arguments = node.args
            positional = [a.arg for a in arguments.args]
            keyword_only = [a.arg for a in arguments.kwonlyargs]
            signatures.setdefault(node.name, set()).add((tuple(positional), tuple(keyword_only)))
    return signatures


def stub_classes():
    stub = pathlib.Path(corvanel.__file__).with_name("corvanel.pyi")
    tree = ast.parse(stub.read_text())
    return {node.name: {item.name if isinstance(item, ast.FunctionDef) else item.target.id
                        for item in node.body if isinstance(item, (ast.FunctionDef, ast.AnnAssign))}
            for node in tree.body if isinstance(node, ast.ClassDef)}


def own_members(cls):
    """The public members of a class beyond those of the built-in classes it
    derives from (a warning's args and with_traceback are Exception's)."""
    inherited = {m for base in cls.__mro__[1:] if base.__module__ == "builtins" for m in dir(base)}
    return {m for m in dir(cls) if not m.startswith("_") and m not in inherited}


def test_the_stub_beside_the_module_names_its_classes_and_their_members():
    classes = stub_classes()
    public = {name for name in dir(corvanel)
              if not name.startswith("_") and inspect.isclass(getattr(corvanel, name))}
    assert set(classes) == public
    for name, members in classes.items():
        assert members == own_members(getattr(corvanel, name)), name


def test_the_stub_beside_the_module_names_its_functions_with_their_parameters():
    signatures = stub_signatures()
    public = {name for name in dir(corvanel)
              if not name.startswith("_") and not inspect.isclass(getattr(corvanel, name))}
    assert set(signatures) == public
    for name in public:
        parameters = inspect.signature(getattr(corvanel, name)).parameters.values()
        positional = tuple(p.name for p in parameters if p.kind == p.POSITIONAL_OR_KEYWORD)
        keyword_only = tuple(p.name for p in parameters if p.kind == p.KEYWORD_ONLY)
        assert signatures[name] == {(positional, keyword_only)}, name


def test_the_version_is_the_projects_and_the_command_lines():
    import os
    import subprocess

    assert corvanel.__version__ == os.environ["CORVANEL_VERSION"]
    shown = subprocess.run([os.environ["CORVANEL_THIN"], "--version"], capture_output=True,
                           text=True, check=True).stdout
    assert shown == f"corvanel-thin {corvanel.__version__}\n"

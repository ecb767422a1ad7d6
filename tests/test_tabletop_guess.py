"""The table's command line as a newcomer guesses at it: each command's help with an example, a slip in a
command's name, no command at all, `play --json`, and refusals that say which option to give and how."""

import argparse
import json
import os
import shlex

import pytest

from kordo_tabletop.cli import COMMANDS, build_parser
from test_tabletop_cli import command_line  # noqa: F401

PROGRAM = "python -m kordo_tabletop"


@pytest.mark.parametrize("name", COMMANDS)
def test_each_commands_help_says_what_it_does_and_shows_an_example_that_runs(command_line, name):  # noqa: F811
    command = COMMANDS[name]
    run = command_line(name, "--help")
    assert (run.returncode, run.stderr) == (0, "")
    what, options = command.EXAMPLE
    assert command.DESCRIPTION.split()[0] in run.stdout
    # The options' list stays as argparse gives it, the example below it.
    listed, example = run.stdout.split("\n\nExample, ")
    assert "options:\n  -h, --help" in listed
    assert example == f"{what}:\n\n  {PROGRAM} {name} {options}\n"
    assert build_parser().parse_args([name, *shlex.split(options)]).command == name


def test_the_programs_help_lists_every_command_and_shows_an_example(command_line):  # noqa: F811
    run = command_line("--help")
    assert run.returncode == 0
    for name, command in COMMANDS.items():
        assert f"    {name:<8}  {command.HELP.split()[0]}" in run.stdout
    assert f"\n  {PROGRAM} play {COMMANDS['play'].EXAMPLE[1]}\n" in run.stdout


def test_no_command_gets_the_usage_and_the_commands_on_standard_error(command_line):  # noqa: F811
    run = command_line()
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.startswith(f"usage: {PROGRAM} [-h] [--version] COMMAND ...\n")
    assert all(f"    {name:<8}  " in run.stderr for name in COMMANDS)


@pytest.mark.parametrize(("typed", "meant"), [
    ("estimte", "estimate"),
    ("optmial", "optimal"),
    ("opt", "optimal"),
    ("Play", "play"),
    ("mapp", "map"),
    ("od", "odds"),
])
def test_a_mistyped_command_gets_the_closest_one_named(command_line, typed, meant):  # noqa: F811
    run = command_line(typed, "--goal", "10")
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == (f"{PROGRAM}: error: argument COMMAND: invalid choice: {typed!r}: did you mean {meant!r}? "
                          f"(see --help)\n")


def refused_choice(typed):
    """argparse's own words for a choice that is not a command: how it quotes them changed within 3.12."""
    parser = argparse.ArgumentParser(exit_on_error=False)
    parser.add_argument("COMMAND", choices=list(COMMANDS))
    with pytest.raises(argparse.ArgumentError) as refused:
        parser.parse_args([typed])
    return str(refused.value)


@pytest.mark.parametrize("typed", ["roll", "", "o"])
def test_a_command_like_none_gets_the_list_of_them(command_line, typed):  # noqa: F811
    run = command_line(typed)
    assert run.returncode == 2
    refused = refused_choice(typed)
    assert refused.startswith("argument COMMAND: invalid choice: ") and all(name in refused for name in COMMANDS)
    assert run.stderr == f"{PROGRAM}: error: {refused} (see --help)\n"


def text_figures(lines):
    """What play's text says of a session, by the names of its JSON figures."""
    said = {line.split(": ")[0]: line.split(": ", 1)[1] for line in lines if not line.startswith(("spin ", "Kordo "))}
    outcome, database = said["Outcome"].split(), said["Database"].split()
    return {"outcome": outcome[0], "spins": int(outcome[2]), "table_time": outcome[4], "database": database[0],
            "session": int(database[2].rstrip(")")), "mail": said["Mail"], "plot": said.get("Plot")}


@pytest.mark.parametrize("args", [
    ["--seed", "8"],
    ["--seed", "3", "--goal", "5", "--chance", "--no-plot"],
])
def test_play_json_gives_the_session_as_the_text_does_in_one_object(command_line, tmp_path, args):  # noqa: F811
    text = command_line("play", *args, "--output", "text")
    run = command_line("play", *args, "--output", "json", "--json")
    assert (text.returncode, run.returncode, run.stderr) == (0, 0, "")
    # One object, and nothing else: no heading, no spin lines.
    answer = json.loads(run.stdout)
    assert run.stdout.count("\n") == 1
    figures = text_figures(text.stdout.replace(os.path.join("text", ""), os.path.join("json", "")).splitlines())
    assert {name: answer[name] for name in figures} == figures
    balance = answer["record"]["balance"]
    assert (answer["reconciled"], answer["final_balance"], answer["table_balance"]) == (True, balance, balance)
    assert answer["settings"]["seed"] == int(args[1]) and answer["settings"]["table_limit"] == 100
    spins = [line for line in text.stdout.splitlines() if line.startswith("spin ")]
    if "--chance" in args:
        chances = [f"{chance:.4f}" for chance in answer["chances"]]
        assert chances == [text.stdout.split("from the start: ")[1].split()[0], *(line.split()[-1] for line in spins)]
    else:
        assert answer["chances"] is None
    assert (tmp_path / answer["database"]).is_file() and (tmp_path / answer["mail"]).is_file()


def test_play_json_on_recorded_spins_names_them_and_a_refusal_leaves_nothing(command_line, tmp_path):  # noqa: F811
    run = command_line("play", "--json", "--table-limit", "0")
    assert (run.returncode, run.stdout) == (2, "")
    assert list(tmp_path.iterdir()) == []
    (tmp_path / "spins.txt").write_text("14 23 24\n8 12\n")
    answer = json.loads(command_line("play", "--spins", "spins.txt", "--goal", "3", "--no-plot", "--json").stdout)
    assert (answer["settings"]["seed"], answer["settings"]["spins"], answer["spins"]) == (None, "spins.txt", 5)
    assert (answer["outcome"], answer["final_balance"]) == ("Won", 103.8)


@pytest.mark.parametrize(("args", "message"), [
    (["play", "--table-limit", "0"], "--table-limit 0 is below the smallest chip, 0.1: give --table-limit 0.4 or more"),
    (["play", "--table-limit", "0.05", "--base-unit", "1"],
     "--table-limit 0.05 is below the smallest chip, 0.1: give --table-limit 4 or more"),
    (["optimal", "--table-limit", "0", "--chips", "0.5,1"],
     "--table-limit 0 is below the smallest chip, 0.5: give --table-limit 2 or more"),
    (["play", "--chips", "1,0"], "--chips 1,0: chip values must be positive: give each above 0"),
    (["play", "--base-unit", "0"], "--base-unit 0: the base unit must be above 0"),
    (["estimate", "--balance", "0"], "--balance 0: the balance must be above 0"),
    (["optimal", "--goal", "-5"], "--goal -5: a goal must not be negative: give one above 0"),
    (["odds", "--max-loss", "-1"], "--max-loss -1: a loss limit must not be negative: give one above 0"),
    (["odds", "--rules", "live", "--table-limit", "0"], "--table-limit 0: the table limit must be above 0"),
    (["odds", "--table-limit", "5"], "--table-limit is for --rules live: the simulator plays without a table limit; "
                                     "give --rules live with it, or leave it out"),
    (["play", "--base-unit", "0.15"], "the base unit cannot be laid: 0.15 cannot be made from the chips 100, 25, 10, "
                                      "5, 2, 1, 0.5, 0.2, 0.1; give a --base-unit that they make, or other --chips"),
    (["odds", "--base-unit", "0.01", "--balance", "1000", "--goal", "100", "--max-loss", "500"],
     "states; the exact solve takes at most 1e+09; give a larger --base-unit or a smaller --goal"),
])
def test_a_refusal_names_its_option_and_what_to_give(command_line, tmp_path, args, message):  # noqa: F811
    run = command_line(*args)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.startswith(f"{PROGRAM} {args[0]}: error: ") and run.stderr.endswith(f"{message}\n")
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize(("limit", "base_unit"), [("0.4", "0.1"), ("4", "1")])
def test_the_table_limit_a_refusal_asks_for_plays(command_line, limit, base_unit):  # noqa: F811
    run = command_line("play", "--table-limit", limit, "--base-unit", base_unit, "--seed", "1", "--quiet", "--no-plot")
    assert run.returncode == 0, run.stderr


def test_the_maps_corner_names_its_rows_and_its_columns(command_line):  # noqa: F811
    run = command_line("map", "--base-unit", "1", "--goals", "5,100", "--max-losses", "25,50")
    assert run.returncode == 0, run.stderr
    corner, *rows = run.stdout.splitlines()[1:4]
    assert corner.split("  ")[0] == "goal \\ loss limit" and corner.split()[-2:] == ["25", "50"]
    # The goals are right under the corner's end, the loss limits over their columns.
    assert [row[:len("goal \\ loss limit")].strip() for row in rows] == ["5", "100"]
    assert all(row.index(" ", len("goal \\ loss limit")) == len("goal \\ loss limit") for row in rows)

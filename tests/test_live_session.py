"""A whole live session call by call."""

from reference import FROM_ADDR

AT = ("Evo", "T1")


def script(live):
    """The table lights up once, then two spins: 0 loses, 4 wins both positions; then the limit shuts."""
    live.host.answers["is_light"] = iter([True, False])
    live.results(0, 4)
    live.open_for(2)


GOLDEN = [
    ("time", ()),
    ("is_light", AT),
    ("mute", AT),
    ("speak_message", ()),
    ("sleep", (7,)),
    ("speak_message", ()),
    ("is_light", AT),
    ("LiveGraph", ("Live Stats", "Kordo", "assets/Gyrodesk_logo.ico", 100)),
    ("update_graph", ("Kordo", [0], [100], 0)),
    ("keep_alive", ()),
    # level 1 on layout 1, no graph update on the first pass
    ("max_bets", AT),
    ("can_I_bet", AT),
    ("find_best_combination", AT + ("EUR", 1.0, "v2")),
    ("click_at_base_unit", AT + ("EUR", 1.0, 100, 100, "v2")),
    ("click_on_square", AT + (1,)),
    ("click_on_triple", AT + (2,)),
    ("sleep", (0.01,)),
    ("sleep", (1,)),
    ("bet_time_closed", AT),
    ("can_I_bet", AT),
    ("result_check", AT + (1,)),
    # 0 lost: level 2
    ("max_bets", AT),
    ("can_I_bet", AT),
    ("update_graph", ("Kordo", [0, 1], [100, 98], 4)),
    ("keep_alive", ()),
    ("click_at_repeat", AT + (100, "v2")),
    ("sleep", (0.2,)),
    ("find_best_combination", AT + ("EUR", 1.0, "v2")),
    ("click_at_base_unit", AT + ("EUR", 1.0, 98, 100, "v2")),
    ("click_on_square", AT + (8,)),
    ("click_on_triple", AT + (4,)),
    ("sleep", (0.01,)),
    ("sleep", (1,)),
    ("bet_time_closed", AT),
    ("can_I_bet", AT),
    ("result_check", AT + (1,)),
    # 4 won on corner and street: 94 + 9 + 12; the table limit now stops the cycle
    ("max_bets", AT),
    ("update_graph", ("Kordo", [0, 1, 2], [100, 98, 115], 0)),
    ("keep_alive", ()),
    ("max_bets", AT),
    ("time", ()),
    ("format_time", (9,)),  # 7 + 0.01 + 1 + 0.2 + 0.01 + 1 seconds asleep
    ("save_balance", ([0, 1, 2],)),
    ("save_balance", ([100, 98, 115],)),
    ("save_data", (["07/03/2024", "Evo", "Kordo", 1, 100, 50, 115, "Table Limit", "9 s"],)),
    (
        "send_email",
        ("Evo", "T1", "player@example.org", "Table Limit", "EUR", 1, 100, 115, 50, "9 s", "Kordo"),
        {"from_addr": FROM_ADDR},
    ),
    ("run", ()),
]


def test_a_session_makes_exactly_these_calls(live, typed):
    script(live)
    assert live.play(liveStats=True) is None
    assert typed(live.host.log) == typed(GOLDEN)

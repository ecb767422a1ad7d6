"""The host's operations, with the host's own names and argument orders, answered by one table."""

from email.message import EmailMessage

from .hosting import as_module
from .positions import corner, street

OPERATIONS = (
    "get_base_units", "is_light", "mute", "speak_message", "max_bets", "can_I_bet", "bet_time_closed",
    "find_best_combination", "click_at_base_unit", "click_on_square", "click_on_triple", "click_at_repeat",
    "click_at_double", "result_check", "format_time", "save_balance", "save_data", "send_email",
)


def format_time(seconds) -> str:
    """Whole seconds as H:MM:SS."""
    if isinstance(seconds, bool) or not isinstance(seconds, int):
        raise TypeError(f"a duration is whole seconds, not {type(seconds).__name__}")
    if seconds < 0:
        raise ValueError("a duration cannot be negative")
    minutes, second = divmod(seconds, 60)
    hour, minute = divmod(minutes, 60)
    return f"{hour}:{minute:02d}:{second:02d}"


class Desk:
    """Everything the strategy asks of the host, for one table.

    `casino`, `table`, `currency` and `version` are the caller's names for where it plays;
    there is one table here, so they are taken as given. `lit_checks` is how many times
    `is_light` answers true before the table is ready.
    """

    def __init__(self, table, records=None, outbox=None, *, lit_checks=0):
        self.table = table
        self.records = records
        self.outbox = outbox
        self.lit_checks = lit_checks
        self.muted = False
        self.messages_spoken = 0
        self.saved_lists: list[int] = []
        self.saved_sessions: list[int] = []
        self.mail: list = []

    def module(self):
        return as_module("Gyrodesk", "The host's operations, answered by a simulated table.", self, OPERATIONS)

    # The table.

    def get_base_units(self, casino, table, currency):
        return self.table.base_units()

    def max_bets(self, casino, table):
        return self.table.limits()

    def can_I_bet(self, casino, table):
        return self.table.wait_for_bets()

    def bet_time_closed(self, casino, table):
        return self.table.wait_for_close()

    def find_best_combination(self, casino, table, currency, amount, version):
        return self.table.combination(amount)

    def click_at_base_unit(self, casino, table, currency, chip, balance, initial_balance, version):
        self.table.select(chip)

    def click_on_square(self, casino, table, lowest):
        self.table.lay(corner(lowest))

    def click_on_triple(self, casino, table, ordinal):
        self.table.lay(street(ordinal))

    def click_at_repeat(self, casino, table, initial_balance, version):
        self.table.repeat()

    def click_at_double(self, casino, table, initial_balance, version):
        self.table.double()

    def result_check(self, casino, table, back):
        """The number of the `back`-th latest spin; the strategy asks for 1, the latest."""
        return self.table.number(back)

    # The room around it.

    def is_light(self, casino, table):
        if self.lit_checks > 0:
            self.lit_checks -= 1
            return True
        return False

    def mute(self, casino, table):
        self.muted = True

    def speak_message(self):
        self.messages_spoken += 1

    format_time = staticmethod(format_time)

    # Records and mail.

    def save_balance(self, values):
        self.saved_lists.append(self.records.save_list(values))

    def save_data(self, record):
        self.saved_sessions.append(self.records.save_session(record))

    def send_email(self, casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal,
                   total_time, strategy, from_addr):
        message = EmailMessage()
        message["From"] = from_addr
        message["To"] = to_addr
        message["Subject"] = f"{strategy} session at {casino}, {table}: {result}"
        message.set_content("\n".join((
            f"{strategy} session report",
            "",
            f"Casino: {casino}",
            f"Table: {table}",
            f"Result: {result}",
            f"Currency: {currency}",
            f"Base unit: {base_unit}",
            f"Initial balance: {initial_balance}",
            f"Final balance: {balance}",
            f"Goal: {goal}",
            f"Total time: {total_time}",
        )))
        self.mail.append(self.outbox.post(message))

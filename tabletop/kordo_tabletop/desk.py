"""The host's operations, with the host's own names and argument orders, answered by one table."""

from collections.abc import Iterable, Iterator
from contextlib import contextmanager
from datetime import datetime
from email.message import EmailMessage
from pathlib import Path
from types import ModuleType
from typing import cast

from .files import Draft, NumberedFolder
from .hosting import as_module
from .money import Money, units
from .positions import corner, street
from .records import Outbox, Records, Writer, session_row
from .stops import held_signals
from .table import Table

__all__ = ["Desk", "SaveError", "format_time"]

OPERATIONS = (
    "get_base_units", "is_light", "mute", "speak_message", "max_bets", "can_I_bet", "bet_time_closed",
    "find_best_combination", "click_at_base_unit", "click_on_square", "click_on_triple", "click_at_repeat",
    "click_at_double", "result_check", "format_time", "save_balance", "save_data", "send_email",
)


def format_time(seconds: int) -> str:
    """Whole seconds as H:MM:SS."""
    if isinstance(seconds, bool) or not isinstance(seconds, int):
        raise TypeError(f"a duration is whole seconds, not {type(seconds).__name__}")
    if seconds < 0:
        raise ValueError("a duration cannot be negative")
    minutes, second = divmod(seconds, 60)
    hour, minute = divmod(minutes, 60)
    return f"{hour}:{minute:02d}:{second:02d}"


class SaveError(Exception):
    """The session was played, but what it handed over could not be stored; nothing of it was."""

    def __init__(self, cause: Exception) -> None:
        super().__init__(f"the session was played but not saved, and the records are as they were: {cause}")
        self.cause = cause


class MailError(Exception):
    """The session was saved, but its mail could not be put in place: its draft waits for the next
    save or check, which puts it there."""


def check_storage(records: Records, outbox: Outbox, numbered: Iterable[NumberedFolder] = ()) -> None:
    """Refuse records that cannot take a session, before one is played, and put right what a process
    that was killed while saving left behind."""
    with records.transaction() as writer:
        _recover(writer, outbox, numbered)


def _recover(writer: Writer, outbox: Outbox, numbered: Iterable[NumberedFolder]) -> None:
    # Under the database's write lock: no save is between its insert and its commit meanwhile.
    outbox.recover(writer.has_session)
    for folder in numbered:
        folder.sweep()


class Desk:
    """Everything the strategy asks of the host, for one table.

    `casino`, `table`, `currency` and `version` are the caller's names for where it plays;
    there is one table here, so they are taken as given. `lit_checks` is how many times
    `is_light` answers true before the table is ready.

    A session hands over its curve, its record and its report one call after the other; they
    are kept until the report, the last of them, and then stored together in one transaction
    with the mail, or not at all. The session's number is its mail's, one past every number
    used so far in the database, the outbox and the `numbered` folders (NumberedFolder), such
    as the one of the sessions' plots.
    """

    def __init__(self, table: Table, records: Records | None = None, outbox: Outbox | None = None, *,
                 lit_checks: int = 0, numbered: Iterable[NumberedFolder] = ()) -> None:
        self.table = table
        self.records = records
        self.outbox = outbox
        self.numbered = tuple(numbered)
        self.lit_checks = lit_checks
        self.muted = False
        self.messages_spoken = 0
        self.saved_lists: list[int] = []
        self.saved_sessions: list[int] = []
        self.mail: list[Path] = []
        self._lists: list[list[object]] = []
        self._record: list[object] | None = None
        self._begun: dict[str, object] = {}
        self._first_spin = self._next_spin()

    def module(self) -> ModuleType:
        return as_module("Gyrodesk", "The host's operations, answered by a simulated table.", self, OPERATIONS)

    def begin(self, max_loss: object) -> None:
        """A session begins at this table: the host's own note of when, and of its loss limit, which the
        session's record leaves out, kept with that record when it is saved."""
        self._begun = {"started": _now(), "max_loss": _storable(max_loss)}
        self._first_spin = self._next_spin()

    def _next_spin(self) -> int:
        return self.table.spins[-1].index + 1 if self.table.spins else 0

    # The table.

    def get_base_units(self, casino: object, table: object, currency: object) -> list[int | float]:
        return self.table.base_units()

    def max_bets(self, casino: object, table: object) -> tuple[int | float, int | float, int | float]:
        return self.table.limits()

    def can_I_bet(self, casino: object, table: object) -> bool:
        return self.table.wait_for_bets()

    def bet_time_closed(self, casino: object, table: object) -> bool:
        return self.table.wait_for_close()

    def find_best_combination(self, casino: object, table: object, currency: object, amount: Money,
                              version: object) -> dict[int | float, int]:
        return self.table.combination(amount)

    def click_at_base_unit(self, casino: object, table: object, currency: object, chip: Money, balance: float,
                           initial_balance: float, version: object) -> None:
        self.table.select(chip)

    def click_on_square(self, casino: object, table: object, lowest: int) -> None:
        self.table.lay(corner(lowest))

    def click_on_triple(self, casino: object, table: object, ordinal: int) -> None:
        self.table.lay(street(ordinal))

    def click_at_repeat(self, casino: object, table: object, initial_balance: float, version: object) -> None:
        self.table.repeat()

    def click_at_double(self, casino: object, table: object, initial_balance: float, version: object) -> None:
        self.table.double()

    def result_check(self, casino: object, table: object, back: int) -> int:
        """The number of the `back`-th latest spin; the strategy asks for 1, the latest."""
        return self.table.number(back)

    # The room around it.

    def is_light(self, casino: object, table: object) -> bool:
        if self.lit_checks > 0:
            self.lit_checks -= 1
            return True
        return False

    def mute(self, casino: object, table: object) -> None:
        self.muted = True

    def speak_message(self) -> None:
        self.messages_spoken += 1

    format_time = staticmethod(format_time)

    # Records and mail.

    def save_balance(self, values: Iterable[object]) -> None:
        with self._handing_over():
            self._lists.append(list(values))

    def save_data(self, record: Iterable[object]) -> None:
        with self._handing_over():
            self._record = session_row(record)

    def send_email(self, casino: object, table: object, to_addr: object, result: str, currency: object,
                   base_unit: float, initial_balance: float, balance: float, goal: float, total_time: object,
                   strategy: str, from_addr: str) -> None:
        with self._handing_over():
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
            self._store(message, {"table_name": _storable(table), "currency": _storable(currency)})

    @contextmanager
    def _handing_over(self) -> Iterator[None]:
        # A hand-over that fails leaves nothing behind for the next session to store.
        try:
            yield
        except BaseException:
            self._lists, self._record = [], None
            raise

    def _store(self, message: EmailMessage, reported: dict[str, object]) -> None:
        # Without records or an outbox, the save fails as any other does: with a SaveError.
        records, outbox = cast(Records, self.records), cast(Outbox, self.outbox)
        lists, record = self._lists, self._record
        self._lists, self._record = [], None
        draft = None
        committed = False
        try:
            with records.transaction() as writer:
                _recover(writer, outbox, self.numbered)
                number = writer.next_session_id(outbox.numbers(),
                                                *(folder.numbers() for folder in self.numbered))
                list_ids = [writer.save_list(values) for values in lists]
                session_id = None if record is None else writer.save_session(record, number)
                if session_id is not None:
                    writer.save_detail(session_id, {**self._begun, "ended": _now(), **reported,
                                                    "seed": _storable(self.table.seed), **curve_of(list_ids)},
                                       self._stakes())
                draft = outbox.draft(message, number)
                # An interrupt lands before the commit, and nothing is saved, or after the mail is in place.
                with held_signals():
                    writer.commit()
                    committed = True
                    self.saved_lists += list_ids
                    if session_id is not None:
                        self.saved_sessions.append(session_id)
                    self._begun, self._first_spin = {}, self._next_spin()
                    self.mail.append(self._place(draft))
        except BaseException as error:
            if committed:
                raise
            if draft is not None:
                draft.abandon()
            if isinstance(error, Exception):
                raise SaveError(error) from error
            raise
        finally:
            if draft is not None:
                draft.close()

    def _stakes(self) -> list[int | float]:
        """What the table carried on each spin of the session: its stakes as they were laid, which the
        balances' differences are not (they hold the payouts too)."""
        return [units(spin.staked) for spin in self.table.spins
                if spin.index >= self._first_spin and spin.carried and spin.number is not None]

    def _place(self, draft: Draft) -> Path:
        try:
            return draft.place()
        except OSError as error:
            raise MailError(f"its mail {cast(Outbox, self.outbox).folder / draft.name} could not be put in place "
                            f"({error.strerror or error}); the next session puts it there") from error


def curve_of(list_ids: list[int]) -> dict[str, int]:
    """Where a session's curve is among its saved lists: the strategy hands over its x values, then its
    balances; other hand-overs name no curve."""
    return dict(zip(("spins_list", "balances_list"), list_ids)) if len(list_ids) == 2 else {}


def _now() -> str:
    return datetime.now().isoformat(timespec="seconds")


def _storable(value: object) -> object:
    """`value` as the database takes it: a name or an amount as it is, anything else (a seed too large for
    SQLite's integers, say) as its text."""
    if value is None or isinstance(value, (str, float)) or (isinstance(value, int) and -2**63 <= value < 2**63):
        return value
    return str(value)

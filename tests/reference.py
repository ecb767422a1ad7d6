"""The simulator's rules written plainly in Python: an oracle for differential tests."""

import random as _random

LAYOUT_1_CORNERS = [[1, 2, 4, 5], [8, 9, 11, 12], [13, 14, 16, 17], [20, 21, 23, 24], [25, 26, 28, 29]]
LAYOUT_1_STREETS = [[4, 5, 6], [10, 11, 12], [16, 17, 18], [22, 23, 24], [28, 29, 30]]


def numbers(entries, index):
    return [n for entry in entries[:index] for n in entry]


def level_amount(level):
    return 1 if level in (1, 2) else 2 if level == 3 else 4 if level in (4, 5) else 2 ** (level - 3)


def level_bet_amount(level):
    return {1: 2, 2: 4, 3: 12, 4: 32, 5: 40}.get(level) or 40 * 2 ** (level - 5)


class Session:
    """One simulated session's variables, stepped as the simulator's loop steps them. With a
    table limit, the loop also stops as live play does, where a tenth of the stake, rounded,
    exceeds it."""

    def __init__(self, base_unit, initial_balance, goal, max_loss, table_limit=None):
        self.base_unit = base_unit
        self.initial_balance = round(initial_balance, 2)
        self.last_balance = self.balance = self.initial_balance
        self.max_loss = round(max_loss, 2)
        self.goal = round(goal, 2)
        self.level = self.index = 1
        self.bet_amount = round(2 * base_unit, 2)
        self.table_limit = table_limit

    def state(self):
        return self.balance, self.last_balance, self.level

    def within_limits(self):
        balance = self.balance
        return balance >= (self.initial_balance - self.max_loss) + round(self.bet_amount, 2) and (
            balance < self.initial_balance + self.goal
        )

    def playing(self):
        return self.within_limits() and (self.table_limit is None or round(self.bet_amount / 10, 2) <= self.table_limit)

    def reached_goal(self):
        return self.balance >= self.initial_balance + self.goal

    def spin(self, result):
        base_unit, level = self.base_unit, self.level
        self.balance -= round(self.bet_amount, 2)
        self.balance = round(self.balance, 2)
        corners, streets = numbers(LAYOUT_1_CORNERS, self.index), numbers(LAYOUT_1_STREETS, self.index)
        if result in corners + streets:
            if result in corners:
                self.balance += (9 * base_unit) * level_amount(level)
                self.balance = round(self.balance, 2)
            if result in streets:
                self.balance += (12 * base_unit) * level_amount(level)
                self.balance = round(self.balance, 2)
            if self.balance >= round(self.last_balance, 2):
                self.last_balance = round(self.balance, 2)
                self.level = self.index = 1
        else:
            self.level += 1
            self.index = min(self.index + 1, 5)
        self.bet_amount = round(base_unit * level_bet_amount(self.level), 2)


def play(base_unit, initial_balance, goal, max_loss, randint=None, table_limit=None):
    """A session to its end: the session, and the number of spins it played."""
    randint = randint or _random.randint
    session = Session(base_unit, initial_balance, goal, max_loss, table_limit)
    spins = 0
    while session.playing():
        session.spin(randint(0, 36))
        spins += 1
    return session, spins


def simulate(base_unit, initial_balance, goal, max_loss, randint=None):
    session, _ = play(base_unit, initial_balance, goal, max_loss, randint)
    return "yes" if session.reached_goal() else "no"


def estimate(base_unit, initial_balance, goal, max_loss):
    result = sum(simulate(base_unit, initial_balance, goal, max_loss) == "yes" for _ in range(1000))
    return round(result * 100 / 1000, 2)

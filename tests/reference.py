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


def simulate(base_unit, initial_balance, goal, max_loss, randint=None):
    randint = randint or _random.randint
    initial_balance = round(initial_balance, 2)
    last_balance = balance = initial_balance
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    level = index = 1
    bet_amount = round(2 * base_unit, 2)
    while balance >= (initial_balance - max_loss) + round(bet_amount, 2) and balance < initial_balance + goal:
        balance -= round(bet_amount, 2)
        balance = round(balance, 2)
        result = randint(0, 36)
        corners, streets = numbers(LAYOUT_1_CORNERS, index), numbers(LAYOUT_1_STREETS, index)
        if result in corners + streets:
            if result in corners:
                balance += (9 * base_unit) * level_amount(level)
                balance = round(balance, 2)
            if result in streets:
                balance += (12 * base_unit) * level_amount(level)
                balance = round(balance, 2)
            if balance >= round(last_balance, 2):
                last_balance = round(balance, 2)
                level = index = 1
        else:
            level += 1
            index = min(index + 1, 5)
        bet_amount = round(base_unit * level_bet_amount(level), 2)
    return "yes" if balance >= initial_balance + goal else "no"


def estimate(base_unit, initial_balance, goal, max_loss):
    result = sum(simulate(base_unit, initial_balance, goal, max_loss) == "yes" for _ in range(1000))
    return round(result * 100 / 1000, 2)

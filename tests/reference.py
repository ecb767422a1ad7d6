"""The strategy written plainly in Python, statement by statement as the module runs it: an oracle
for differential tests and for the order in which the module performs its operations.

`Kordo(**names)` stands for the module: its methods are the published functions, and every
module-level name they use (`random`, `pick`, `Gyrodesk`, ...) is looked up on the instance at
every use, as the module looks it up in its namespace; keyword arguments replace those names.
"""

import copy
import datetime as _datetime
import itertools
import os
import random as _random
import time as _time

# The sender the modules were built with: the default unless the build was given another.
FROM_ADDR = os.environ.get("KORDO_FROM_ADDR", "support@kordo.example")

# The two bet layouts.
CORNERS_1 = [1, 8, 13, 20, 25]
WINNING_CORNERS_1 = [[1, 2, 4, 5], [8, 9, 11, 12], [13, 14, 16, 17], [20, 21, 23, 24], [25, 26, 28, 29]]
STREETS_1 = [2, 4, 6, 8, 10]
WINNING_STREETS_1 = [[4, 5, 6], [10, 11, 12], [16, 17, 18], [22, 23, 24], [28, 29, 30]]
CORNERS_2 = [31, 26, 19, 14, 7]
WINNING_CORNERS_2 = [[31, 32, 34, 35], [26, 27, 29, 30], [19, 20, 22, 23], [14, 15, 17, 18], [7, 8, 10, 11]]
STREETS_2 = [12, 10, 8, 6, 4]
WINNING_STREETS_2 = [[34, 35, 36], [28, 29, 30], [22, 23, 24], [16, 17, 18], [10, 11, 12]]

# The registration: the line it looks for, and the option line it inserts after it (code1).
TARGET = '<option value="Parhelion">Parhelion</option> '
OPTION = " " * 48 + '<option value="Kordo">Kordo</option>\n'
CODE1 = "\n" + OPTION


# Below 1/4096000 every stake rounds to 0.00 up to level 14, which a session reaches from level 1
# once in some 10**6 spins.
TOO_SMALL = ("base_unit must be at least 1/4096000: below that, every stake rounds to 0.00 until 14 losses in a "
             "row, over a million spins on average, so a session would not end")


def require_playable(base_unit):
    """The refusals of a base unit whose session would never end."""
    if not base_unit > 0:
        raise ValueError("base_unit must be greater than 0")
    if 4096000 * base_unit < 1:
        raise ValueError(TOO_SMALL)


def layout_1():
    """corners_1, winning_corners_1, streets_1, winning_streets_1, as new lists."""
    return copy.deepcopy((CORNERS_1, WINNING_CORNERS_1, STREETS_1, WINNING_STREETS_1))


def layout_2():
    return copy.deepcopy((CORNERS_2, WINNING_CORNERS_2, STREETS_2, WINNING_STREETS_2))


class Kordo:
    def __init__(self, **names):
        self.random = _random
        self.time = _time
        self.datetime = _datetime.datetime
        self.chain = itertools.chain
        self.test = 0
        self.__dict__.update(names)

    # The tables.

    def pick(self, corners, k):
        n = len(corners)
        k = n if n < k else k
        k = k if k > 0 else 0
        return list(self.chain.from_iterable(corners[:k]))

    def level_amount(self, level):
        if level == 1 or level == 2:
            return 1
        if level == 3:
            return 2
        if level == 4 or level == 5:
            return 4
        if level >= 6:
            return 2 ** (level - 3)
        return None

    def level_bet_amount(self, level):
        for n, total in ((1, 2), (2, 4), (3, 12), (4, 32), (5, 40)):
            if level == n:
                return total
        if level >= 6:
            return 40 * 2 ** (level - 5)
        return None

    # The simulator and the estimate.

    def Kordo_Simulator(self, base_unit, initial_balance, goal, max_loss):
        require_playable(base_unit)
        session = Session(self, base_unit, initial_balance, goal, max_loss)
        while session.within_limits():
            session.spin(lambda: self.random.randint(0, 36))
        return "yes" if session.reached_goal() else "no"

    def Kordo_Percentage(self, base_unit, initial_balance, goal, max_loss):
        print("Please wait while calculating the probability ...")
        result = 0
        repetition = 1000
        for i in range(repetition):
            result += self.Kordo_Simulator(base_unit, initial_balance, goal, max_loss) == "yes"
        return round(result * 100 / repetition, 2)

    # Live play.

    def Kordo_Strategy(self, casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr,
                       version, liveStats):
        start = self.time.time()
        initial_balance = round(initial_balance, 2)
        last_balance = balance = initial_balance
        max_loss = round(max_loss, 2)
        goal = round(goal, 2)
        require_playable(base_unit)
        corners_1, winning_corners_1, streets_1, winning_streets_1 = layout_1()
        corners_2, winning_corners_2, streets_2, winning_streets_2 = layout_2()
        idx = 0
        level = 1
        index = 1
        switch = 0
        bet_amount = round(2 * base_unit, 2)
        repeat = False
        just_start = True
        spin = 1
        spins = []
        balances = []
        mute_called = False
        message_told = False
        while self.Gyrodesk.is_light(casino, table):
            if not mute_called:
                self.Gyrodesk.mute(casino, table)
                mute_called = True
            if not message_told:
                self.Gyrodesk.speak_message()
                self.time.sleep(7)
                self.Gyrodesk.speak_message()
                message_told = True
        if liveStats:
            live_graph = self.Live_Graph.LiveGraph("Live Stats", "Kordo", "assets/Gyrodesk_logo.ico", initial_balance)
            live_graph.update_graph("Kordo", [0], [initial_balance], 0)
            live_graph.keep_alive()

        def pause(settle):
            if not settle:
                self.time.sleep(0.01)
            elif casino == "Stake_us":
                self.time.sleep(0.5)
            else:
                self.time.sleep(0.2)

        def row_amount(row):
            if row == 1:
                return round(bet_amount / 2, 2)
            if row == 2:
                return round(bet_amount / 4, 2)
            if row == 3:
                return round(base_unit, 2)
            if row == 4:
                return round(2 * base_unit, 2)
            return round(4 * base_unit, 2)

        # Bets laid by this session wait for their result: only then is a result read.
        bets_waiting = False
        while (balance >= (initial_balance - max_loss) + round(bet_amount, 2) and balance < initial_balance + goal
               and round(bet_amount / 10, 2) <= self.Gyrodesk.max_bets(casino, table)[2]):
            if self.Gyrodesk.can_I_bet(casino, table):
                spins.append(spin - 1)
                balances.append(balance)
                if not just_start and liveStats:
                    live_graph.update_graph("Kordo", spins, balances, round(bet_amount, 2))
                    live_graph.keep_alive()
                if switch:
                    idx = idx ^ 1
                corners, streets = [corners_1, corners_2][idx], [streets_1, streets_2][idx]
                winning_corners = [winning_corners_1, winning_corners_2][idx]
                winning_streets = [winning_streets_1, winning_streets_2][idx]

                row = 0
                for n in range(1, 6):
                    if level == n:
                        row = n
                        break
                else:
                    if level >= 6:
                        row = 6
                repeated = False
                if row >= 2:
                    self.Gyrodesk.click_at_repeat(casino, table, initial_balance, version)
                    repeated = repeat
                    if not repeated:
                        pause(True)
                if not repeated and 1 <= row <= 5:
                    k = row - 1
                    unit_counts_dict = self.Gyrodesk.find_best_combination(casino, table, currency, row_amount(row),
                                                                          version)
                    for base_unit_1, count in unit_counts_dict.items():
                        self.Gyrodesk.click_at_base_unit(casino, table, currency, base_unit_1, balance, initial_balance,
                                                         version)
                        for click in range(count):
                            self.Gyrodesk.click_on_square(casino, table, corners[k])
                            self.Gyrodesk.click_on_triple(casino, table, streets[k])
                            pause(row in (3, 4))
                if not repeated and row in (3, 4, 6):
                    self.Gyrodesk.click_at_double(casino, table, initial_balance, version)

                balance -= round(bet_amount, 2)
                balance = round(balance, 2)
                bets_waiting = True
            self.time.sleep(1)
            just_start = False
            if not bets_waiting:
                continue
            if not self.Gyrodesk.bet_time_closed(casino, table):
                continue
            if not self.Gyrodesk.can_I_bet(casino, table):
                continue
            spin += 1
            bets_waiting = False
            if self.test:
                root = self.tk.Tk()
                root.withdraw()
                answer = self.simpledialog.askstring("Input", "Enter\u00a0the\u00a0result:")
                root.destroy()
                result = int(answer)
            else:
                result = self.Gyrodesk.result_check(casino, table, 1)
            if result in self.pick(winning_corners, index) + self.pick(winning_streets, index):
                if result in self.pick(winning_corners, index):
                    balance += (9 * base_unit) * self.level_amount(level)
                    balance = round(balance, 2)
                if result in self.pick(winning_streets, index):
                    balance += (12 * base_unit) * self.level_amount(level)
                    balance = round(balance, 2)
                if balance >= round(last_balance, 2):
                    last_balance = round(balance, 2)
                    level = 1
                    index = 1
                    switch = True
                    repeat = False
                else:
                    repeat = True
                    switch = False
            else:
                level += 1
                index += 1
                if index > 5:
                    index = 5
                repeat = False
                switch = False
            bet_amount = round(base_unit * self.level_bet_amount(level), 2)

        spins.append(spin - 1)
        balances.append(balance)
        if liveStats:
            live_graph.update_graph("Kordo", spins, balances, 0)
            live_graph.keep_alive()
        if balance >= initial_balance + goal:
            result = "Won"
        elif balance < (initial_balance - max_loss) + round(bet_amount, 2) and balance != initial_balance:
            result = "Lost"
        elif round(bet_amount / 10, 2) > self.Gyrodesk.max_bets(casino, table)[2]:
            result = "Table Limit"
        else:
            result = "Tied"
        end = self.time.time()
        total_time = self.Gyrodesk.format_time(int(end - start))
        current_date = self.datetime.now().date()
        formatted_date = current_date.strftime("%d/%m/%Y")
        self.Gyrodesk.save_balance(spins)
        self.Gyrodesk.save_balance(balances)
        self.Gyrodesk.save_data([formatted_date, casino, "Kordo", base_unit, initial_balance, goal, balance, result,
                                 total_time])
        self.Gyrodesk.send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal,
                                 total_time, "Kordo", from_addr=FROM_ADDR)
        if liveStats:
            live_graph.run()


class Session:
    """One simulated session's variables, stepped as the simulator steps them, with `kordo`'s
    names looked up at every use. With a table limit, the session also stops as live play does,
    where a tenth of the stake, rounded, exceeds it."""

    def __init__(self, kordo, base_unit, initial_balance, goal, max_loss, table_limit=None):
        self.kordo = kordo
        self.base_unit = base_unit
        self.initial_balance = round(initial_balance, 2)
        self.last_balance = self.balance = self.initial_balance
        self.max_loss = round(max_loss, 2)
        self.goal = round(goal, 2)
        self.corners_1, self.winning_corners_1, self.streets_1, self.winning_streets_1 = layout_1()
        self.level = 1
        self.index = 1
        self.bet_amount = round(2 * base_unit, 2)
        self.table_limit = table_limit

    def state(self):
        return self.balance, self.last_balance, self.level

    # Each comparison's truth is taken once, as a loop condition `while a and b:` takes it.
    def within_limits(self):
        if not self.balance >= (self.initial_balance - self.max_loss) + round(self.bet_amount, 2):
            return False
        return bool(self.balance < self.initial_balance + self.goal)

    def playing(self):
        return self.within_limits() and (self.table_limit is None or round(self.bet_amount / 10, 2) <= self.table_limit)

    def reached_goal(self):
        return bool(self.balance >= self.initial_balance + self.goal)

    def spin(self, draw):
        """One spin, whose number `draw()` gives once the stake is taken."""
        kordo = self.kordo
        winning_corners, winning_streets = self.winning_corners_1, self.winning_streets_1
        self.balance -= round(self.bet_amount, 2)
        self.balance = round(self.balance, 2)
        result = draw()
        if result in kordo.pick(winning_corners, self.index) + kordo.pick(winning_streets, self.index):
            if result in kordo.pick(winning_corners, self.index):
                self.balance += (9 * self.base_unit) * kordo.level_amount(self.level)
                self.balance = round(self.balance, 2)
            if result in kordo.pick(winning_streets, self.index):
                self.balance += (12 * self.base_unit) * kordo.level_amount(self.level)
                self.balance = round(self.balance, 2)
            if self.balance >= round(self.last_balance, 2):
                self.last_balance = round(self.balance, 2)
                self.level = 1
                self.index = 1
        else:
            self.level += 1
            self.index += 1
            if self.index > 5:
                self.index = 5
        self.bet_amount = round(self.base_unit * kordo.level_bet_amount(self.level), 2)


PLAIN = Kordo()


def wheel(randint):
    """A stand-in for the module random whose randint is `randint`."""
    return type("Wheel", (), {"randint": staticmethod(randint)})


def play(base_unit, initial_balance, goal, max_loss, randint=None, table_limit=None):
    """A session on the plain rules to its end: the session, and the number of spins it played."""
    kordo = PLAIN if randint is None else Kordo(random=wheel(randint))
    session = Session(kordo, base_unit, initial_balance, goal, max_loss, table_limit)
    spins = 0
    while session.playing():
        session.spin(lambda: kordo.random.randint(0, 36))
        spins += 1
    return session, spins


def simulate(base_unit, initial_balance, goal, max_loss, randint=None):
    """One session on the plain rules, drawing from `randint` (the random module's unless given)."""
    kordo = PLAIN if randint is None else Kordo(random=wheel(randint))
    return kordo.Kordo_Simulator(base_unit, initial_balance, goal, max_loss)

"""Money on the table is counted in whole cents, so that sums of chips are exact."""

from decimal import Decimal

__all__ = ["cents", "units"]

# An amount as a player writes it.
Money = int | float | Decimal


def cents(amount: Money) -> int:
    """The whole number of cents in `amount` (an int, a float or a Decimal)."""
    if isinstance(amount, bool) or not isinstance(amount, (int, float, Decimal)):
        raise TypeError(f"an amount of money must be a number, not {type(amount).__name__}")
    # str() of a float is its shortest exact spelling: 0.3 is 30 cents, not 29.999...
    exact = Decimal(str(amount)) if isinstance(amount, float) else Decimal(amount)
    if not exact.is_finite() or exact * 100 != (exact * 100).to_integral_value():
        raise ValueError(f"{amount!r} is not a whole number of cents")
    return int(exact * 100)


def units(amount: int) -> int | float:
    """Cents back as the number a player writes: an int when whole, else a float."""
    whole, rest = divmod(amount, 100)
    return whole if rest == 0 else amount / 100


def text(amount: int) -> str:
    """Cents as a two-decimal string, exact at any size."""
    sign = "-" if amount < 0 else ""
    whole, rest = divmod(abs(amount), 100)
    return f"{sign}{whole}.{rest:02d}"

// Project schema library.

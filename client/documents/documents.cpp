// Billing documents arrive with their own units.

"""The package checker's parts (Tools/PackageCheck.py runs them)."""

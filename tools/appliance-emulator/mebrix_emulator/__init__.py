"""The Mebrix appliance emulator: a development and test appliance."""

-- Configuration scripts are spread over one bundle per initial letter: this one is in lua/lua_config_i.
return {
  { id = 1, name = "Iron Sword", price = 120 },
  { id = 2, name = "Oak Shield", price = 80 },
}

echo inner replaces outer.k while it is closed
listen '|mv new.k outer.k'

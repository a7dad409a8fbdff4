echo inner removes outer.k while outer.k is closed
listen '|rm outer.k'
echo inner end

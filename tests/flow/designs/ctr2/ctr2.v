// The Verilog twin of ctr2.vorn.
module cnt4(input clk, input en, output [3:0] q, output wrap);
  reg [3:0] r = 0;
  always @(posedge clk) if (en) r <= r + 1;
  assign q = r;
  assign wrap = en & (r == 15);
endmodule

module ctr2(input clk, input en, input sel, output [3:0] q, output [7:0] both);
  wire [3:0] lq, hq;
  wire lw, hw;
  cnt4 lo(.clk(clk), .en(en), .q(lq), .wrap(lw));
  cnt4 hi(.clk(clk), .en(lw), .q(hq), .wrap(hw));
  assign q = sel ? hq : lq;
  assign both = {hq, lq};
endmodule

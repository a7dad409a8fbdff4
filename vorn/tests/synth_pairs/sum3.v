module sum3(input clk, input [2:0] a, b, c, input [15:0] d, e, f, input [4:0] g, h, k,
            output [2:0] o3, output [15:0] o16, m16, output [4:0] o5, p5, q5, w5,
            output [2:0] obs_r);
  reg [2:0] r = 0;
  wire [4:0] w = g + k;
  assign o3 = a + b + c;
  assign o16 = d + (e + f);
  assign m16 = d + e - f;
  assign o5 = k + (g + h);
  assign p5 = w + h;
  assign w5 = w;
  assign q5 = h + k + 5'd1;
  always @(posedge clk) r <= r + a + b;
  assign obs_r = r;
endmodule

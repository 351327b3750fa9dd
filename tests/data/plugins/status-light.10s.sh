#!/bin/sh
# <xbar.title>Status Light</xbar.title>
# <xbar.desc>A service state with an icon in the menu.</xbar.desc>
echo "Service: down"
echo "---"
echo "Service down | image=iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAAO0lEQVR4nGO4o6HBQAnGJfEfBybKAFyasRpCqmYMQ8jRjGIIuZrhhowaQEUDKI5GqiQkqiRlqmQmkjAAnk3HdB+XkmsAAAAASUVORK5CYII="
echo "Broken icon | image=%%%not-base64%%%"
echo "Details | href=https://status.example.org"
